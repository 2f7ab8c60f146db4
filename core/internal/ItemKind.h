// What kind of item an item is: the component its text is built around.
#pragma once

#include <memory>
#include <string>

namespace CalDAV {

class TCDItem;

// The component an item of this kind is made of: "VEVENT" or "VTODO".
std::string ComponentOf(const TCDItem& item);

// The item's text holds `component` at FCompIndex: otherwise Parse found
// nothing to read and every later edit would land outside it.
bool HoldsComponent(const TCDItem& item, const std::string& component);

// A new item of the same kind and calendar, in no list: a scratch item to
// read a text into without touching the item itself.
std::unique_ptr<TCDItem> NewItemLike(const TCDItem& item);

// True when `text` reads as an item of the item's kind, with the item's UID
// when it has one.
bool ReadsAsItemLike(const TCDItem& item, const std::string& text);

}  // namespace CalDAV
