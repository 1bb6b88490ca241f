// A first tour of the runtime: builds an error, prints it and reads it back.

#include "Tavik_Error.h"
#include "Tavik_GeneralErrors.h"

#include <iostream>

int main() {
  using namespace Tavik;
  Error::setProcessName("demo");
  Error error = GeneralErrors::basic("Tavik.Demo", "nothing went wrong: this is a demo");
  std::cout << "error:     " << error.what() << "\n";
  std::cout << "explained: " << error.explained() << "\n";
  auto back = Error::parse(error.what());
  std::cout << "parsed:    " << (back ? back->what() : "(not an error text)") << "\n";
  return 0;
}
