// kqtavik.HashSHA1: the SHA1 hasher, an absorbing digest over blobs.

#include "P_TavikHasher.h"

#include "Tavik_HashSHA1.h"

P_TAVIK_HASHER_PLAIN_TYPE(HashSHA1, "A class used to hash data with SHA1.")
