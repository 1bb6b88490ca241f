// kqtavik.HashMD5: the MD5 hasher, an absorbing digest over blobs.

#include "P_TavikHasher.h"

#include "Tavik_HashMD5.h"

P_TAVIK_HASHER_PLAIN_TYPE(HashMD5, "A class used to hash data with MD5.")
