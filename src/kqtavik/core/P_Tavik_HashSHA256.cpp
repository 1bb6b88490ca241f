// kqtavik.HashSHA256: the SHA256 hasher, an absorbing digest over blobs.

#include "P_TavikHasher.h"

#include "Tavik_HashSHA256.h"

P_TAVIK_HASHER_PLAIN_TYPE(HashSHA256, "A class used to hash data with SHA256.")
