/*
 * Runs the SHA-1 and SHA-256 compression functions over whole 64-byte blocks, updating the
 * caller's chaining state in place. Each algorithm has a scalar kernel built from round macros
 * and, on x86 with GCC or Clang, one built from the SHA instructions; both give the same state for
 * the same input. shaExtensions tells whether the CPU can run the second kind and has to be asked
 * before calling it. Padding and the initial state are left to the caller, and a count of zero
 * leaves the state as it was.
 */
#include "Tavik_DigestKernels.h"

#include "Tavik_ByteOrder.h"

#include <utility>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
// The accelerated half relies on cpuid.h and the target attribute, hence the compiler test beside
// the CPU test. Other builds take the forwarding definitions at the end.
#define TAVIK_DIGEST_X86 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace {

// n must be 1 to 31 in both rotations: with n = 0 the other shift would be by 32, which is
// undefined for a 32-bit value.
inline uint32_t rotl32(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
inline uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// The scalar rounds read one constant at a time and sha256Group reads four from index 4 * I, so
// the table has to stay in round order and contiguous.
constexpr uint32_t sha256K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

} // namespace

namespace Tavik::DigestKernels {

// ---- SHA-1 ------------------------------------------------------------------

// Sixteen message words in a ring, expanded in place as the rounds need them.
#define SHA1_W(i)                                                                                            \
  ((i) < 16                                                                                                  \
       ? w[(i)&15]                                                                                           \
       : (w[(i)&15] = rotl32(w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[(i)&15], 1)))
// Takes the bit of c where b is 1 and of d where b is 0, without a NOT: b = 1100, c = 1010, d =
// 0110 gives 1010.
#define SHA1_CH(b, c, d) ((d) ^ ((b) & ((c) ^ (d))))
#define SHA1_PARITY(b, c, d) ((b) ^ (c) ^ (d))
// Each result bit is the value held by at least two of the three inputs.
#define SHA1_MAJ(b, c, d) (((b) & (c)) | ((d) & ((b) | (c))))
// Only e and b are written; the caller renames the variables instead of moving them. From i = 16
// on, SHA1_W overwrites a ring slot, so it must be expanded exactly once per round and in
// ascending order. Round 16 mixes slots 13, 8, 2 and 0, which hold words 13, 8, 2 and 0, and
// stores word 16 over word 0.
#define SHA1_ROUND(f, k, a, b, c, d, e, i)                                                                   \
  do {                                                                                                       \
    e += rotl32(a, 5) + f(b, c, d) + (k) + SHA1_W(i);                                                        \
    b = rotl32(b, 30);                                                                                       \
  } while (0)
// Each round shifts the roles by one name, so after five rounds a to e are back in their own roles
// and the next group can start with the same argument order.
#define SHA1_FIVE(f, k, i)                                                                                   \
  do {                                                                                                       \
    SHA1_ROUND(f, k, a, b, c, d, e, (i));                                                                    \
    SHA1_ROUND(f, k, e, a, b, c, d, (i) + 1);                                                                \
    SHA1_ROUND(f, k, d, e, a, b, c, (i) + 2);                                                                \
    SHA1_ROUND(f, k, c, d, e, a, b, (i) + 3);                                                                \
    SHA1_ROUND(f, k, b, c, d, e, a, (i) + 4);                                                                \
  } while (0)

void sha1Portable(uint32_t state[5], const uint8_t *blocks, std::size_t count) {
  for (; count > 0; --count, blocks += 64) {
    uint32_t w[16];
    for (int i = 0; i < 16; ++i) {
      // Message words are big-endian whatever the host: bytes 61 62 63 80 load as 0x61626380.
      w[i] = Tavik::ByteOrder::loadBE<uint32_t>(blocks + 4 * i);
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    SHA1_FIVE(SHA1_CH, 0x5a827999, 0);
    SHA1_FIVE(SHA1_CH, 0x5a827999, 5);
    SHA1_FIVE(SHA1_CH, 0x5a827999, 10);
    SHA1_FIVE(SHA1_CH, 0x5a827999, 15);
    SHA1_FIVE(SHA1_PARITY, 0x6ed9eba1, 20);
    SHA1_FIVE(SHA1_PARITY, 0x6ed9eba1, 25);
    SHA1_FIVE(SHA1_PARITY, 0x6ed9eba1, 30);
    SHA1_FIVE(SHA1_PARITY, 0x6ed9eba1, 35);
    SHA1_FIVE(SHA1_MAJ, 0x8f1bbcdc, 40);
    SHA1_FIVE(SHA1_MAJ, 0x8f1bbcdc, 45);
    SHA1_FIVE(SHA1_MAJ, 0x8f1bbcdc, 50);
    SHA1_FIVE(SHA1_MAJ, 0x8f1bbcdc, 55);
    SHA1_FIVE(SHA1_PARITY, 0xca62c1d6, 60);
    SHA1_FIVE(SHA1_PARITY, 0xca62c1d6, 65);
    SHA1_FIVE(SHA1_PARITY, 0xca62c1d6, 70);
    SHA1_FIVE(SHA1_PARITY, 0xca62c1d6, 75);
    // The state from before the block is added back in. Without this step the rounds could be run
    // backwards from the result, and the digest would be wrong.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
  }
}

#undef SHA1_W
#undef SHA1_CH
#undef SHA1_PARITY
#undef SHA1_MAJ
#undef SHA1_ROUND
#undef SHA1_FIVE

// ---- SHA-256 ----------------------------------------------------------------

#define SHA256_W(i)                                                                                          \
  ((i) < 16 ? w[(i)&15]                                                                                      \
            : (w[(i)&15] +=                                                                                  \
               (rotr(w[((i) + 14) & 15], 17) ^ rotr(w[((i) + 14) & 15], 19) ^ (w[((i) + 14) & 15] >> 10)) +  \
               w[((i) + 9) & 15] +                                                                           \
               (rotr(w[((i) + 1) & 15], 7) ^ rotr(w[((i) + 1) & 15], 18) ^ (w[((i) + 1) & 15] >> 3))))
// Only d and h change; t1 and t2 are taken first because both new values need the old h. SHA256_W
// updates its slot with += from i = 16 on, so one expansion per round, in ascending order, is
// required here too. Round 16 adds terms from words 14, 9 and 1 to word 0, whose slot then holds
// word 16.
#define SHA256_ROUND(a, b, c, d, e, f, g, h, i)                                                              \
  do {                                                                                                       \
    const uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((g) ^ ((e) & ((f) ^ (g)))) +         \
                        sha256K[i] + SHA256_W(i);                                                            \
    const uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + (((a) & (b)) | ((c) & ((a) | (b))));      \
    d += t1;                                                                                                 \
    h = t1 + t2;                                                                                             \
  } while (0)
// The names rotate by one per round and are back in place after eight, which lets the calls below
// be chained without moving any variable.
#define SHA256_EIGHT(i)                                                                                      \
  do {                                                                                                       \
    SHA256_ROUND(a, b, c, d, e, f, g, h, (i));                                                               \
    SHA256_ROUND(h, a, b, c, d, e, f, g, (i) + 1);                                                           \
    SHA256_ROUND(g, h, a, b, c, d, e, f, (i) + 2);                                                           \
    SHA256_ROUND(f, g, h, a, b, c, d, e, (i) + 3);                                                           \
    SHA256_ROUND(e, f, g, h, a, b, c, d, (i) + 4);                                                           \
    SHA256_ROUND(d, e, f, g, h, a, b, c, (i) + 5);                                                           \
    SHA256_ROUND(c, d, e, f, g, h, a, b, (i) + 6);                                                           \
    SHA256_ROUND(b, c, d, e, f, g, h, a, (i) + 7);                                                           \
  } while (0)

void sha256Portable(uint32_t state[8], const uint8_t *blocks, std::size_t count) {
  for (; count > 0; --count, blocks += 64) {
    uint32_t w[16];
    for (int i = 0; i < 16; ++i) {
      w[i] = Tavik::ByteOrder::loadBE<uint32_t>(blocks + 4 * i);
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    SHA256_EIGHT(0);
    SHA256_EIGHT(8);
    SHA256_EIGHT(16);
    SHA256_EIGHT(24);
    SHA256_EIGHT(32);
    SHA256_EIGHT(40);
    SHA256_EIGHT(48);
    SHA256_EIGHT(56);
    // As in SHA-1, the working variables are added to the state they started from, not stored over
    // it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
  }
}

#undef SHA256_W
#undef SHA256_ROUND
#undef SHA256_EIGHT

// ---- x86 SHA extensions -----------------------------------------------------

#ifdef TAVIK_DIGEST_X86

bool shaExtensions() {
  // The static runs the CPUID queries once, on the first call, and its initialisation is
  // thread-safe; later calls read the stored answer.
  static const bool available = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    // The query fails when the CPU does not offer the leaf, which counts as having no extensions.
    if (!__get_cpuid(1, &a, &b, &c, &d)) {
      return false;
    }
    const bool ssse3 = (c & (1u << 9)) != 0;
    const bool sse41 = (c & (1u << 19)) != 0;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) {
      return false;
    }
    const bool sha = (b & (1u << 29)) != 0;
    // All three are needed because the kernels are compiled for all three; a CPU lacking one would
    // stop with an illegal instruction.
    return ssse3 && sse41 && sha;
  }();
  return available;
}

namespace {

// SHA-1 keeps a, b, c, d in one register (a in the top lane) and e in the top
// lane of another; the message groups of four words rotate through four
// registers, each expanded as soon as the rounds no longer need it.
template <int I>
__attribute__((target("sha,sse4.1,ssse3"), always_inline)) inline void
sha1Group(__m128i &abcd, __m128i &e0, __m128i &e1, __m128i (&m)[4]) {
  // The two e registers swap roles on each group: one feeds these four rounds while the other
  // receives the value for the next four.
  __m128i &eIn = (I % 2 == 0) ? e0 : e1;
  __m128i &eOut = (I % 2 == 0) ? e1 : e0;
  // For the first group e is the plain state value. Later groups get it from an earlier a, which
  // sha1nexte rotates by 30 before adding the message words.
  if constexpr (I == 0) {
    eIn = _mm_add_epi32(eIn, m[0]);
  } else {
    eIn = _mm_sha1nexte_epu32(eIn, m[I % 4]);
  }
  // Must come before abcd is advanced: the a held here becomes e four rounds later.
  eOut = abcd;
  if constexpr (I >= 3 && I <= 18) {
    m[(I + 1) % 4] = _mm_sha1msg2_epu32(m[(I + 1) % 4], m[I % 4]);
  }
  // The immediate selects the round function and constant for each span of 20 rounds: I = 7 covers
  // rounds 28 to 31 and gives 1, the first parity span.
  abcd = _mm_sha1rnds4_epu32(abcd, eIn, I / 5);
  if constexpr (I >= 1 && I <= 16) {
    m[(I + 3) % 4] = _mm_sha1msg1_epu32(m[(I + 3) % 4], m[I % 4]);
  }
  if constexpr (I >= 2 && I <= 17) {
    m[(I + 2) % 4] = _mm_xor_si128(m[(I + 2) % 4], m[I % 4]);
  }
}

template <int... I>
__attribute__((target("sha,sse4.1,ssse3"), always_inline)) inline void
sha1Groups(std::integer_sequence<int, I...>, __m128i &abcd, __m128i &e0, __m128i &e1, __m128i (&m)[4]) {
  (sha1Group<I>(abcd, e0, e1, m), ...);
}

// SHA-256 keeps the state as ABEF and CDGH; each group of four message words
// is expanded from the four before it while the rounds run.
template <int I>
__attribute__((target("sha,sse4.1,ssse3"), always_inline)) inline void
sha256Group(__m128i &state0, __m128i &state1, __m128i (&m)[4]) {
  const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i *>(sha256K + 4 * I));
  __m128i msg = _mm_add_epi32(m[I % 4], k);
  // Two rounds use the low two lanes of msg. The result is the new ABEF, and the old ABEF in
  // state0 serves as the new CDGH, so the registers trade roles here and trade back in the second
  // call.
  state1 = _mm_sha256rnds2_epu32(state1, state0, msg);
  if constexpr (I >= 3 && I <= 14) {
    // Picks the words seven places back: for group 4, words 9 to 12 out of groups 2 and 3. It has
    // to read m[(I + 3) % 4] before msg1 below overwrites that register.
    const __m128i tmp = _mm_alignr_epi8(m[I % 4], m[(I + 3) % 4], 4);
    m[(I + 1) % 4] = _mm_add_epi32(m[(I + 1) % 4], tmp);
    m[(I + 1) % 4] = _mm_sha256msg2_epu32(m[(I + 1) % 4], m[I % 4]);
  }
  // Brings the upper two sums down to the low lanes for the other two rounds.
  msg = _mm_shuffle_epi32(msg, 0x0E);
  state0 = _mm_sha256rnds2_epu32(state0, state1, msg);
  // Starts group I + 3 in the register of group I - 1, whose rounds are done. From I = 13 on there
  // is no such group to prepare.
  if constexpr (I >= 1 && I <= 12) {
    m[(I + 3) % 4] = _mm_sha256msg1_epu32(m[(I + 3) % 4], m[I % 4]);
  }
}

// Groups run in ascending order, as each one leaves schedule words that later ones finish.
template <int... I>
__attribute__((target("sha,sse4.1,ssse3"), always_inline)) inline void
sha256Groups(std::integer_sequence<int, I...>, __m128i &state0, __m128i &state1, __m128i (&m)[4]) {
  (sha256Group<I>(state0, state1, m), ...);
}

} // namespace

// Call only when shaExtensions() is true. The attribute enables these instructions for this
// function alone, so the rest of the file needs no special compiler flags.
__attribute__((target("sha,sse4.1,ssse3"))) void sha1Accelerated(uint32_t state[5], const uint8_t *blocks,
                                                                 std::size_t count) {
  // Reverses all 16 bytes, which both converts each word from big-endian and puts the first word
  // in the top lane, where the SHA-1 instructions expect it.
  const __m128i byteSwap = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(state)), 0x1B);
  __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
  for (; count > 0; --count, blocks += 64) {
    const __m128i abcdSaved = abcd;
    const __m128i eSaved = e0;
    __m128i m[4];
    for (int i = 0; i < 4; ++i) {
      m[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(blocks + 16 * i)), byteSwap);
    }
    // Needs no initial value: group 0 writes e1 before group 1 reads it.
    __m128i e1;
    sha1Groups(std::make_integer_sequence<int, 20>(), abcd, e0, e1, m);
    // After group 19, e0 holds abcd from before the last four rounds. sha1nexte rotates its a into
    // the final e and adds the saved e in the same step.
    e0 = _mm_sha1nexte_epu32(e0, eSaved);
    abcd = _mm_add_epi32(abcd, abcdSaved);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i *>(state), _mm_shuffle_epi32(abcd, 0x1B));
  state[4] = static_cast<uint32_t>(_mm_extract_epi32(e0, 3));
}

__attribute__((target("sha,sse4.1,ssse3"))) void sha256Accelerated(uint32_t state[8], const uint8_t *blocks,
                                                                   std::size_t count) {
  // Unlike the SHA-1 mask, this reverses bytes within each word only, so the first word stays in
  // the lowest lane.
  const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
  // The state array is in a to h order, but sha256rnds2 wants ABEF and CDGH. Named from the top
  // lane down, this gives CDAB and the next line EFGH, from which the two registers are combined.
  __m128i tmp = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(state)), 0xB1);
  __m128i state1 = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(state + 4)), 0x1B);
  __m128i state0 = _mm_alignr_epi8(tmp, state1, 8); // ABEF
  state1 = _mm_blend_epi16(state1, tmp, 0xF0);      // CDGH
  for (; count > 0; --count, blocks += 64) {
    const __m128i saved0 = state0;
    const __m128i saved1 = state1;
    __m128i m[4];
    for (int i = 0; i < 4; ++i) {
      m[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(blocks + 16 * i)), byteSwap);
    }
    sha256Groups(std::make_integer_sequence<int, 16>(), state0, state1, m);
    // Both halves are back in their starting roles after 16 groups, so each is added to its own
    // saved copy.
    state0 = _mm_add_epi32(state0, saved0);
    state1 = _mm_add_epi32(state1, saved1);
  }
  // Undoes the regrouping once, after the last block; between blocks the state stays in the ABEF
  // and CDGH form.
  tmp = _mm_shuffle_epi32(state0, 0x1B);       // FEBA
  state1 = _mm_shuffle_epi32(state1, 0xB1);    // DCHG
  state0 = _mm_blend_epi16(tmp, state1, 0xF0); // DCBA
  state1 = _mm_alignr_epi8(state1, tmp, 8);    // HGFE
  _mm_storeu_si128(reinterpret_cast<__m128i *>(state), state0);
  _mm_storeu_si128(reinterpret_cast<__m128i *>(state + 4), state1);
}

#else

// Without the x86 kernels the answer is fixed, and the two functions below can be called
// regardless of it.
bool shaExtensions() { return false; }

void sha1Accelerated(uint32_t state[5], const uint8_t *blocks, std::size_t count) {
  sha1Portable(state, blocks, count);
}

void sha256Accelerated(uint32_t state[8], const uint8_t *blocks, std::size_t count) {
  sha256Portable(state, blocks, count);
}

#endif

} // namespace Tavik::DigestKernels
