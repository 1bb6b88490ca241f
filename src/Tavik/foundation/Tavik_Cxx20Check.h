#pragma once

// Every header of the core includes this one first: the core's interface is
// C++20, and a compiler of an earlier standard would otherwise first complain
// about some construct deep inside the headers.
#if !defined(__cplusplus) || __cplusplus < 202002L
#error "The Tavik headers need C++20: compile with -std=c++20 (or a later standard)."
#endif
