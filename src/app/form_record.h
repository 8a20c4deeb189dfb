#pragma once
// What a form open on a stored record knows of it, so that a save never
// brings back, nor writes over, a record that another page or process
// deleted, or deleted and stored anew, after the form opened it. The form
// then stays with what was typed and says so; only its own page's delete
// closes it. Interface thread only.

#include <optional>
#include <string>

#include "internal/base/json.h"

namespace vf {

// Whether two records are the same, field for field as they are stored.
template <class T>
bool sameRecord(const T& a, const T& b) {
  return json::Dump(a.toJson()) == json::Dump(b.toJson());
}

template <class T>
struct formRecord {
  std::optional<T> base;  // the record as the form opened or last saved it; none for a new record
  bool gone = false;      // seen deleted or replaced since: saves are refused until it is saved as new

  void open(const T& record) {
    base = record;
    gone = false;
  }
  // Every frame: a record no longer stored is gone for good, even when one
  // comes back under its id.
  void see(bool stored) {
    if (base && !stored) gone = true;
  }
  // Whether a save may write over stored: still the very record the form
  // opened. Anything else (deleted, or stored anew or changed elsewhere)
  // marks the form gone. The save itself hands base to the store, which
  // checks it again against the file.
  bool holds(const std::optional<T>& stored) {
    if (base && (!stored || !sameRecord(*stored, *base))) gone = true;
    return !gone;
  }
};

}  // namespace vf
