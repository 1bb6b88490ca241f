// kqtavik.HashCRC32: the CRC32 hasher, an absorbing digest over blobs.

#include "P_TavikHasher.h"

#include "Tavik_HashCRC32.h"

P_TAVIK_HASHER_PLAIN_TYPE(HashCRC32, "A class used to hash data with CRC32.")
