#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_AttachmentGetting.h"
#include "Tavik_UUId.h"

#include <memory>

namespace Tavik {

class Path;
class Value;
class ValueMap;
class ValueSet;

// A document store handed to attachment mutating functions; what a function
// changes through it is that function's business. Every operation changes the
// document of one key under one attachment; the path names the place inside
// the document. A refused change raises a Tavik::Error and changes nothing.
class AttachmentMutating : public AttachmentGetting {
public:
  ~AttachmentMutating() override = default;

  // The whole document becomes value.
  virtual void set(const std::shared_ptr<Attachment> &attachment, const std::shared_ptr<ValueKey const> &key,
                   const std::shared_ptr<Value const> &value) = 0;
  // The document becomes value through the smallest changes found between the
  // two (nested structures followed field by field when recursive).
  virtual void diff(const std::shared_ptr<Attachment> &attachment, const std::shared_ptr<ValueKey const> &key,
                    const std::shared_ptr<Value const> &value, bool recursive) = 0;
  // The place at path becomes value.
  virtual void update(const std::shared_ptr<Attachment> &attachment,
                      const std::shared_ptr<ValueKey const> &key, const std::shared_ptr<Path const> &path,
                      const std::shared_ptr<Value const> &value) = 0;
  virtual void unionInSet(const std::shared_ptr<Attachment> &attachment,
                          const std::shared_ptr<ValueKey const> &key, const std::shared_ptr<Path const> &path,
                          const std::shared_ptr<ValueSet const> &set) = 0;
  virtual void subtractInSet(const std::shared_ptr<Attachment> &attachment,
                             const std::shared_ptr<ValueKey const> &key,
                             const std::shared_ptr<Path const> &path,
                             const std::shared_ptr<ValueSet const> &set) = 0;
  virtual void unionInMap(const std::shared_ptr<Attachment> &attachment,
                          const std::shared_ptr<ValueKey const> &key, const std::shared_ptr<Path const> &path,
                          const std::shared_ptr<ValueMap const> &map) = 0;
  // keys is a set of the map's keys.
  virtual void subtractInMap(const std::shared_ptr<Attachment> &attachment,
                             const std::shared_ptr<ValueKey const> &key,
                             const std::shared_ptr<Path const> &path,
                             const std::shared_ptr<ValueSet const> &keys) = 0;
  // Only the entries whose keys the map at path holds already.
  virtual void updateInMap(const std::shared_ptr<Attachment> &attachment,
                           const std::shared_ptr<ValueKey const> &key,
                           const std::shared_ptr<Path const> &path,
                           const std::shared_ptr<ValueMap const> &map) = 0;
  // newPosition holding value, just before beforePosition.
  virtual void insertInXArray(const std::shared_ptr<Attachment> &attachment,
                              const std::shared_ptr<ValueKey const> &key,
                              const std::shared_ptr<Path const> &path, const UUId &beforePosition,
                              const UUId &newPosition, const std::shared_ptr<Value const> &value) = 0;
  virtual void updateInXArray(const std::shared_ptr<Attachment> &attachment,
                              const std::shared_ptr<ValueKey const> &key,
                              const std::shared_ptr<Path const> &path, const UUId &position,
                              const std::shared_ptr<Value const> &value) = 0;
  virtual void removeInXArray(const std::shared_ptr<Attachment> &attachment,
                              const std::shared_ptr<ValueKey const> &key,
                              const std::shared_ptr<Path const> &path, const UUId &position) = 0;
};

} // namespace Tavik
