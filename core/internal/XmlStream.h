// Reading an XML reply while it arrives, with libxml2's push parser and the
// same safety as ParseXmlReply: each child element of the document's root is
// built as a small tree, handed on when it closes and freed then, so that the
// document is never held whole. Nothing outside those children is kept, and a
// child grows only up to a budget.
#pragma once

#include <libxml/tree.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace CalDAV {

// How large the tree of one child of the root may grow, the kept texts aside.
// A server's description of one resource needs a few dozen nodes.
struct TXmlBudget {
  size_t Nodes = 10000;
  size_t Bytes = 1 << 20;  // text and attribute values
};

class TXmlStream {
 public:
  // `root` is the document's root element, without its children.
  using TRootHandler = std::function<void(const xmlNode* root)>;
  // `child` is one child element of the root, freed after the call. When
  // `overBudget`, the child outgrew the budget: its tree holds only what came
  // before, and its kept texts are empty.
  using TChildHandler = std::function<void(const xmlNode* child, bool overBudget)>;

  // The text of every element named `keptName` (null for none) in the
  // namespace `keptNamespace` (any ASCII letter case) goes beside the tree,
  // where TakeKeptText finds it: it may then be longer than libxml2's 10 MB
  // limit on a text node, and it does not count against the budget.
  // Comments and processing instructions are left out wherever they stand.
  TXmlStream(const char* keptName, const char* keptNamespace, TRootHandler onRoot,
             TChildHandler onChild, TXmlBudget budget = {});
  ~TXmlStream();
  TXmlStream(const TXmlStream&) = delete;
  TXmlStream& operator=(const TXmlStream&) = delete;

  // The next piece of the document; pieces may be cut anywhere. What the
  // handlers throw passes on from here. Throws EDOMParseError (as ParseXmlReply
  // words it) once the document is known not to be well-formed.
  void Read(const char* data, size_t size);
  // The document ended: throws EDOMParseError when it is cut short or not
  // well-formed.
  void Finish();

  // Within TChildHandler: the text of a kept element inside the child, moved
  // out. ElementText's rules apply: anything but text in the element throws
  // EMalformedElement, and an element whose kept text is blank reads as
  // ElementText reads it.
  static std::string TakeKeptText(const xmlNode* element);

 private:
  struct TState;
  std::unique_ptr<TState> F;
};

}  // namespace CalDAV
