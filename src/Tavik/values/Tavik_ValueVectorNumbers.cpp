/*
 * Keeps a vector's numbers as packed bytes and makes element values from them on demand. For the
 * float kinds it also tracks which NaN is which, in two layers: the entry of an index if it has
 * one, else the origin's slot for indices below _originReach. Insert and pop work in a fixed
 * order: pin the identities that still depend on the index, move the bytes, then shift the entries
 * to match. Searches go by the numbers and turn to identities for NaNs. Copies share the origin,
 * whose lock covers its cache and nothing else of the vector.
 */
#include "Tavik_ValueVectorNumbers.h"

#include "Tavik_ForkHandlers.h"
#include "Tavik_PanicErrors.h"
#include "Tavik_ValueHelper.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <stdexcept>
#include <unordered_map>

namespace Tavik {

const std::string ValueVectorNumbers::Component = "Tavik.ValueVectorNumbers";

// A slot is the index an element had in the first buffer, and it stays with the element when that
// moves: a NaN from index 6 is still slot 6 after an insert has put it at 7. A vector and its
// copies share one origin, so they hand out the same object for the same slot.
struct ValueVectorNumbers::Origin {
  // The object of slot while anyone holds it, else a new one from make, kept
  // (weakly) for the next reader. Objects nobody holds any more are swept
  // out whenever the cache has doubled, so it never outgrows what the
  // callers hold by more than that.
  template <class Make> std::shared_ptr<Value> element(uint64_t slot, Make &&make) {
    ForkBuildLock guard(_lock, _forget, this);
    auto [at, added] = _made.try_emplace(slot);
    if (!added)
      if (auto held = at->second.lock())
        return held;
    // Runs under the lock, so two readers asking for one slot at once get one object. If make
    // throws, the empty entry left behind is filled by the next call.
    std::shared_ptr<Value> value = make();
    at->second = value;
    // The new value is still held here, so the sweep cannot drop it. With 64 entries of which 50
    // are alive, the next sweep comes at 100; with 10 alive it stays at 64.
    if (added && _made.size() >= _sweepAt) {
      std::erase_if(_made, [](const auto &entry) { return entry.second.expired(); });
      _sweepAt = std::max<std::size_t>(MinSweep, 2 * _made.size());
    }
    return value;
  }

  // Whether object is the one handed out for slot and still held.
  bool holds(uint64_t slot, const Value *object) {
    ForkBuildLock guard(_lock, _forget, this);
    auto at = _made.find(slot);
    // An expired entry locks to null, so a later object that happens to get the same address is
    // not taken for the old one.
    return at != _made.end() && at->second.lock().get() == object;
  }

private:
  // In the child of a fork beside a thread under the lock, which may have
  // left the cache half changed: the child starts a cache of its own (an
  // element taken before the fork is not known to it as the slot's).
  static void _forget(const void *origin) {
    auto *self = static_cast<Origin *>(const_cast<void *>(origin));
    // Built over the old map without destroying it: the destructor would walk nodes that may be
    // half linked, so their memory is given up instead.
    new (&self->_made) std::unordered_map<uint64_t, std::weak_ptr<Value>>;
    self->_sweepAt = MinSweep;
  }

  static constexpr std::size_t MinSweep = 64;
  std::mutex _lock;
  std::unordered_map<uint64_t, std::weak_ptr<Value>> _made;
  std::size_t _sweepAt = MinSweep;
};

namespace {

// The width as a power of two, so that index << shift is a byte offset: 3 for Double, hence 8
// bytes. The constructor calls this before it reads any number, so a code that is not numeric
// throws first.
int numbersWidthShift(TypeCode code) {
  switch (code) {
  case TypeCode::UInt8:
  case TypeCode::Int8: return 0;
  case TypeCode::UInt16:
  case TypeCode::Int16: return 1;
  case TypeCode::UInt32:
  case TypeCode::Int32:
  case TypeCode::Float: return 2;
  case TypeCode::UInt64:
  case TypeCode::Int64:
  case TypeCode::Double: return 3;
  default: throw PanicErrors::unhandledTypeCode(ValueVectorNumbers::Component, "make", code);
  }
}

// Only a float kind has elements unequal to themselves (NaNs), whose identity
// matters.
bool keepsIdentities(TypeCode code) { return code == TypeCode::Float || code == TypeCode::Double; }

// The cast is unchecked: value has to be of the class that belongs to N, which callers ensure by
// passing values of the element kind.
template <class N> N numberOfValue(const Value &value) {
  return static_cast<const typename NumberValue<N>::Type &>(value).value;
}

} // namespace

std::size_t ValueVectorNumbers::width(TypeCode code) { return std::size_t(1) << numbersWidthShift(code); }

// No scan for NaNs happens here. Setting the reach to count gives element i slot i implicitly, and
// a NaN is noticed when it is read or moved.
ValueVectorNumbers::ValueVectorNumbers(TypeCode code, const void *numbers, uint64_t count)
    : _code(code), _shift(numbersWidthShift(code)) {
  const auto *first = static_cast<const uint8_t *>(numbers);
  _bytes.assign(first, first + (count << _shift));
  if (keepsIdentities(code)) {
    _origin = std::make_shared<Origin>();
    _originReach = count;
  }
}

// The entries are copied because each vector shifts its own from now on; the slots they name still
// lead to the common origin.
ValueVectorNumbers::ValueVectorNumbers(const ValueVectorNumbers &other)
    : _code(other._code), _shift(other._shift), _bytes(other._bytes), _origin(other._origin),
      _originReach(other._originReach), _entries(other._entries) {}

ValueVectorNumbers::~ValueVectorNumbers() = default;

bool ValueVectorNumbers::_isNaN(uint64_t index) const {
  if (_code == TypeCode::Float)
    return _nan<float>(index);
  if (_code == TypeCode::Double)
    return _nan<double>(index);
  return false;
}

const ValueVectorNumbers::Identity *ValueVectorNumbers::_entry(uint64_t index) const {
  return _entries.find(index);
}

// Does not look at the number: below the reach even an ordinary number gets a slot. Callers
// therefore have to check for a NaN first.
std::optional<ValueVectorNumbers::Identity> ValueVectorNumbers::_identityOf(uint64_t index) const {
  if (const Identity *entry = _entry(index))
    return *entry;
  if (_origin && index < _originReach)
    return Identity{_origin, index, nullptr};
  return std::nullopt;
}

namespace {

// A block of entries splits in two above twice this many.
constexpr std::size_t NumbersEntriesBlock = 64;

} // namespace

// A binary search that needs indices ascending across the blocks and no block empty, since last()
// reads the final entry. Both erase and truncate drop a block that runs empty for this reason.
std::size_t ValueVectorNumbers::Entries::_blockOf(uint64_t index) const {
  return static_cast<std::size_t>(
      std::partition_point(_blocks.begin(), _blocks.end(),
                           [index](const Block &block) { return block.last() < index; }) -
      _blocks.begin());
}

std::size_t ValueVectorNumbers::Entries::Block::from(uint64_t index) const {
  return static_cast<std::size_t>(
      std::partition_point(entries.begin(), entries.end(),
                           [&](const auto &entry) { return indexOf(entry) < index; }) -
      entries.begin());
}

// The pointer leads into a block and holds until the next change of the entries.
const ValueVectorNumbers::Identity *ValueVectorNumbers::Entries::find(uint64_t index) const {
  const std::size_t b = _blockOf(index);
  if (b == _blocks.size())
    return nullptr;
  const Block &block = _blocks[b];
  const std::size_t at = block.from(index);
  return at < block.entries.size() && block.indexOf(block.entries[at]) == index ? &block.entries[at].second
                                                                                : nullptr;
}

void ValueVectorNumbers::Entries::set(uint64_t index, Identity identity) {
  const std::size_t b = _blockOf(index);
  if (b == _blocks.size()) {
    // Above every entry: at the end of the last block, or of a new one.
    if (_blocks.empty() || _blocks.back().entries.size() >= 2 * NumbersEntriesBlock)
      _blocks.emplace_back();
    Block &last = _blocks.back();
    // The key is stored less the step. After one move by -1 the step is 2^64 - 1, so index 9 gets
    // key 10, and 10 plus the step wraps back to 9.
    last.entries.emplace_back(index - last.step, std::move(identity));
    return;
  }
  Block &block = _blocks[b];
  const auto at = block.entries.begin() + static_cast<std::ptrdiff_t>(block.from(index));
  if (at != block.entries.end() && block.indexOf(*at) == index) {
    at->second = std::move(identity);
    return;
  }
  block.entries.emplace(at, index - block.step, std::move(identity));
  // At 129 entries the lower 64 stay and the upper 65 move to a new block. That block takes over
  // the step, so the moved keys keep their meaning.
  if (block.entries.size() > 2 * NumbersEntriesBlock) {
    Block upper;
    upper.step = block.step;
    const auto middle = block.entries.begin() + static_cast<std::ptrdiff_t>(NumbersEntriesBlock);
    upper.entries.assign(std::make_move_iterator(middle), std::make_move_iterator(block.entries.end()));
    block.entries.erase(middle, block.entries.end());
    _blocks.insert(_blocks.begin() + static_cast<std::ptrdiff_t>(b + 1), std::move(upper));
  }
}

// An index without an entry is left alone, so callers need not look first.
void ValueVectorNumbers::Entries::erase(uint64_t index) {
  const std::size_t b = _blockOf(index);
  if (b == _blocks.size())
    return;
  Block &block = _blocks[b];
  const std::size_t at = block.from(index);
  if (at == block.entries.size() || block.indexOf(block.entries[at]) != index)
    return;
  block.entries.erase(block.entries.begin() + static_cast<std::ptrdiff_t>(at));
  if (block.entries.empty())
    _blocks.erase(_blocks.begin() + static_cast<std::ptrdiff_t>(b));
}

// Keys change one by one in the block where index falls; later blocks only change their step. With
// delta -1 an entry at index - 1 would end up sharing its index, so pop erases that one
// beforehand.
void ValueVectorNumbers::Entries::move(uint64_t index, int64_t delta) {
  std::size_t b = _blockOf(index);
  if (b == _blocks.size())
    return;
  Block &block = _blocks[b];
  for (std::size_t at = block.from(index); at < block.entries.size(); ++at)
    block.entries[at].first += static_cast<uint64_t>(delta);
  for (++b; b < _blocks.size(); ++b)
    _blocks[b].step += static_cast<uint64_t>(delta);
}

void ValueVectorNumbers::Entries::truncate(uint64_t index) {
  const std::size_t b = _blockOf(index);
  if (b == _blocks.size())
    return;
  Block &block = _blocks[b];
  block.entries.resize(block.from(index));
  // When every entry of block b was at or above index, the block itself goes too.
  _blocks.resize(block.entries.empty() ? b : b + 1);
}

void ValueVectorNumbers::_setEntry(uint64_t index, Identity identity) {
  _entries.set(index, std::move(identity));
}

void ValueVectorNumbers::_eraseEntry(uint64_t index) { _entries.erase(index); }

// With ten numbers from a buffer and a NaN at 6, an insert at 4 gives index 6 an entry for slot 6
// and lowers the reach to 4. The shift that follows moves the entry to 7, still slot 6. It reads
// the bytes, so it has to run before they move. A later change at or above the reach finds nothing
// left to scan.
void ValueVectorNumbers::_pin(uint64_t index) {
  if (_origin && index < _originReach)
    for (uint64_t k = index; k < _originReach; ++k)
      if (_isNaN(k) && !_entry(k))
        _entries.set(k, Identity{_origin, k, nullptr});
  _originReach = std::min(_originReach, index);
}

void ValueVectorNumbers::_moveEntries(uint64_t index, int64_t delta) { _entries.move(index, delta); }

void ValueVectorNumbers::_writeNumber(uint64_t index, const Value &value) {
  byKind(_code, [&]<class N>() {
    const N x = numberOfValue<N>(value);
    std::memcpy(_bytes.data() + index * sizeof(N), &x, sizeof(N));
  });
}

// The number goes in first because _isNaN reads it back from the bytes. An ordinary number drops
// any entry that a former NaN left at this index.
void ValueVectorNumbers::_put(uint64_t index, const std::shared_ptr<Value> &value) {
  _writeNumber(index, *value);
  if (!keepsIdentities(_code))
    return;
  if (_isNaN(index))
    _setEntry(index, Identity{nullptr, 0, value});
  else
    _eraseEntry(index);
}

std::shared_ptr<Value> ValueVectorNumbers::at(uint64_t index) const {
  return byKind(_code, [&]<class N>() -> std::shared_ptr<Value> {
    using V = typename NumberValue<N>::Type;
    const N x = number<N>(index);
    if (isNaN(x)) {
      // An object put in comes back as itself. A slot goes through the origin, which makes a value
      // from x unless someone still holds the earlier one.
      const auto identity = _identityOf(index);
      if (!identity)
        return V::make(x);
      if (identity->object)
        return identity->object;
      return identity->origin->element(identity->slot, [x] { return std::shared_ptr<Value>(V::make(x)); });
    }
    // Nothing keeps it: a reader that drops each element before it asks for
    // the next costs no allocation.
    return V::makeTransient(x);
  });
}

void ValueVectorNumbers::set(uint64_t index, const std::shared_ptr<Value> &value) { _put(index, value); }

// The reach never exceeds the size, so the new last element lies outside it and nothing has to be
// pinned.
void ValueVectorNumbers::append(const std::shared_ptr<Value> &value) {
  _bytes.resize(_bytes.size() + (uint64_t(1) << _shift));
  _put(size() - 1, value);
}

// The entries shift up before _put, which leaves index free for the new identity; the other way
// round, the new entry would be shifted along with the rest. An index equal to size() appends.
void ValueVectorNumbers::insert(uint64_t index, const std::shared_ptr<Value> &value) {
  _pin(index);
  _bytes.insert(_bytes.begin() + static_cast<std::ptrdiff_t>(index << _shift), std::size_t(1) << _shift, 0);
  _moveEntries(index, 1);
  _put(index, value);
}

std::shared_ptr<Value> ValueVectorNumbers::pop(uint64_t index) {
  // Read before anything changes, while the entry or slot still tells which NaN this is.
  auto value = at(index);
  _pin(index);
  // Pinning may just have given the popped NaN an entry. It has to go before the entries above
  // step down onto its index.
  _eraseEntry(index);
  const auto first = _bytes.begin() + static_cast<std::ptrdiff_t>(index << _shift);
  _bytes.erase(first, first + (std::ptrdiff_t(1) << _shift));
  _moveEntries(index + 1, -1);
  return value;
}

void ValueVectorNumbers::clear() {
  _bytes.clear();
  _entries.clear();
  // The origin stays, as copies may use it, but none of its slots applies to elements added from
  // here on.
  _originReach = 0;
}

void ValueVectorNumbers::resize(uint64_t size) {
  const uint64_t current = this->size();
  if (size <= current) {
    _bytes.resize(size << _shift);
    _entries.truncate(size);
    // Keeps the reach within the size, so that elements added later do not fall under the old
    // slots.
    _originReach = std::min(_originReach, size);
    return;
  }
  // Checked before shifting, as the shift can wrap: 2^61 doubles would be 2^64 bytes, which
  // becomes 0 and would empty the vector instead of growing it.
  if (size > (_bytes.max_size() >> _shift))
    throw std::length_error("vector::_M_default_append");
  // All bits zero: 0, or +0.0, each kind's default.
  _bytes.resize(size << _shift, 0);
}

void ValueVectorNumbers::reserve(uint64_t count) {
  // The same wrap as in resize would turn a huge count into a small reservation.
  if (count > (_bytes.max_size() >> _shift))
    throw std::length_error("vector::reserve");
  _bytes.reserve(count << _shift);
}

// Counts whole elements: 20 allocated bytes hold 2 doubles.
uint64_t ValueVectorNumbers::capacity() const { return _bytes.capacity() >> _shift; }

void ValueVectorNumbers::shrink_to_fit() { _bytes.shrink_to_fit(); }

// Equal indices return early, since memcpy must not copy a place onto itself.
void ValueVectorNumbers::exchange(uint64_t i, uint64_t j) {
  if (i == j)
    return;
  // Taken as copies and before the bytes move: _isNaN reads the bytes, and erasing an entry can
  // shift the others.
  std::optional<Identity> a, b;
  if (_isNaN(i))
    a = _identityOf(i);
  if (_isNaN(j))
    b = _identityOf(j);
  const std::size_t width = std::size_t(1) << _shift;
  uint8_t saved[8];
  std::memcpy(saved, _bytes.data() + (i << _shift), width);
  std::memcpy(_bytes.data() + (i << _shift), _bytes.data() + (j << _shift), width);
  std::memcpy(_bytes.data() + (j << _shift), saved, width);
  // A swapped NaN needs an entry even below the reach, because its slot no longer matches its
  // index: swapping 2 and 5 with a NaN at 2 leaves index 5 with an entry for slot 2.
  _eraseEntry(i);
  _eraseEntry(j);
  if (b)
    _setEntry(i, std::move(*b));
  if (a)
    _setEntry(j, std::move(*a));
}

// Both vectors must be of the same kind, as the other's bytes are taken over unconverted.
void ValueVectorNumbers::extend(const ValueVectorNumbers &other) {
  const uint64_t base = size();
  const uint64_t count = other.size();
  // Gathered first: other may be this vector.
  std::vector<std::pair<uint64_t, Identity>> added;
  for (uint64_t k = 0; k < count; ++k)
    if (other._isNaN(k)) {
      auto identity = other._identityOf(k);
      added.emplace_back(base + k, identity ? std::move(*identity) : Identity{nullptr, 0, other.at(k)});
    }
  const std::size_t bytes = static_cast<std::size_t>(count << _shift);
  // A vector may not insert a range of its own, so the doubling grows first and then copies from
  // the possibly moved buffer. The old size equals bytes, which is where the second half starts.
  if (&other == this) {
    _bytes.resize(_bytes.size() + bytes);
    std::memcpy(_bytes.data() + bytes, _bytes.data(), bytes);
  } else {
    _bytes.insert(_bytes.end(), other._bytes.begin(), other._bytes.end());
  }
  // Above every index there was: each goes to the end.
  for (auto &entry : added)
    _entries.set(entry.first, std::move(entry.second));
}

// The cast only satisfies append's signature. A NaN among the elements is kept as the given
// object, the others as their numbers.
void ValueVectorNumbers::extend(const std::vector<std::shared_ptr<const Value>> &elements) {
  reserve(size() + elements.size());
  for (const auto &element : elements)
    append(std::const_pointer_cast<Value>(element));
}

// The slots belong to the first buffer and copies may still use them, so each NaN here gets an
// object at once. The numbers must not lie in this vector's own bytes, which the insertion may
// move.
void ValueVectorNumbers::appendNumbers(const void *numbers, uint64_t count) {
  const uint64_t base = size();
  const auto *first = static_cast<const uint8_t *>(numbers);
  _bytes.insert(_bytes.end(), first, first + (count << _shift));
  if (!keepsIdentities(_code))
    return;
  byKind(_code, [&]<class N>() {
    using V = typename NumberValue<N>::Type;
    for (uint64_t k = base; k < base + count; ++k)
      if (const N x = number<N>(k); isNaN(x))
        _entries.set(k, Identity{nullptr, 0, V::make(x)});
  });
}

std::optional<uint64_t> ValueVectorNumbers::index(const Value &value) const {
  return byKind(_code, [&]<class N>() -> std::optional<uint64_t> {
    const N x = numberOfValue<N>(value);
    const uint64_t n = size();
    // The NaN test on the element is needed besides isElement: after a NaN handed out from slot 3
    // is overwritten by 1.0, slot 3 still answers for that object.
    if (isNaN(x)) {
      // Only that very NaN is equal to it.
      for (uint64_t i = 0; i < n; ++i)
        if (isNaN(number<N>(i)) && isElement(i, &value))
          return i;
      return std::nullopt;
    }
    const uint8_t *bytes = _bytes.data();
    for (uint64_t i = 0; i < n; ++i) {
      N y;
      std::memcpy(&y, bytes + i * sizeof(N), sizeof(N));
      // Compared as numbers, not bytes, so -0.0 finds +0.0.
      if (y == x)
        return i;
    }
    return std::nullopt;
  });
}

// Follows the same rules as index. One NaN can count more than once: a vector of a single NaN
// extended by itself holds that element twice, both with slot 0.
uint64_t ValueVectorNumbers::count(const Value &value) const {
  return byKind(_code, [&]<class N>() -> uint64_t {
    const N x = numberOfValue<N>(value);
    const uint64_t n = size();
    uint64_t found = 0;
    if (isNaN(x)) {
      for (uint64_t i = 0; i < n; ++i)
        if (isNaN(number<N>(i)) && isElement(i, &value))
          ++found;
      return found;
    }
    const uint8_t *bytes = _bytes.data();
    for (uint64_t i = 0; i < n; ++i) {
      N y;
      std::memcpy(&y, bytes + i * sizeof(N), sizeof(N));
      found += y == x ? 1 : 0;
    }
    return found;
  });
}

// Works on the numbers alone, so NaN identities play no part and no element value is made. An
// empty vector hashes to 0.
uint64_t ValueVectorNumbers::hash() const {
  return byKind(_code, [&]<class N>() -> uint64_t {
    const uint64_t n = size();
    const uint8_t *bytes = _bytes.data();
    uint64_t seed = 0;
    for (uint64_t i = 0; i < n; ++i) {
      N x;
      std::memcpy(&x, bytes + i * sizeof(N), sizeof(N));
      seed = Value::combineHash(seed, ValueHelper::numberHash(x));
    }
    return seed;
  });
}

bool ValueVectorNumbers::isElement(uint64_t index, const Value *value) const {
  const auto identity = _identityOf(index);
  if (!identity)
    return false;
  if (identity->object)
    return identity->object.get() == value;
  // A slot whose object nobody holds matches no existing value.
  return identity->origin->holds(identity->slot, value);
}

bool ValueVectorNumbers::sameElement(uint64_t index, const ValueVectorNumbers &other,
                                     uint64_t otherIndex) const {
  const auto mine = _identityOf(index);
  if (!mine)
    return false;
  // With an object on this side, isElement covers both forms the other side can take.
  if (mine->object)
    return other.isElement(otherIndex, mine->object.get());
  const auto theirs = other._identityOf(otherIndex);
  if (!theirs)
    return false;
  // Here the other vector holds an object that may once have been handed out for this slot and
  // then put in there.
  if (theirs->object)
    return mine->origin->holds(mine->slot, theirs->object.get());
  // Two slots compare without making an object. After an insert at 0 in a copy, its element 4 and
  // the original's element 3 both name slot 3.
  return mine->origin == theirs->origin && mine->slot == theirs->slot;
}

} // namespace Tavik
