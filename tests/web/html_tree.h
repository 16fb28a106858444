/*
 * Parses HTML once and answers queries on the resulting tree for as long as the object lives. The
 * tag and predicate look-ups all go through one recursive walk, which hands elements alone to the
 * predicate. Nodes are returned as plain pointers into the parsed output, so they must not be used
 * after the HtmlTree is gone.
 */
#pragma once
// A page read back as a tree with gumbo (Google's HTML5 parser, as a browser
// would parse it), and the few look-ups the tests make on it.

#include <gumbo.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace fragtally::testing {

class HtmlTree {
 public:
  explicit HtmlTree(const std::string& html) : html_(html) {
    // Gumbo's nodes keep pointers into the text they were parsed from, so the parse reads the
    // member copy and not the caller's string, which may be a temporary.
    output_ = gumbo_parse_with_options(&kGumboDefaultOptions, html_.data(), html_.size());
  }
  ~HtmlTree() { gumbo_destroy_output(&kGumboDefaultOptions, output_); }
  // A copy would hold the same output and destroy it a second time.
  HtmlTree(const HtmlTree&) = delete;
  HtmlTree& operator=(const HtmlTree&) = delete;

  const GumboNode* root() const { return output_->root; }

  // Every element under node (node included) for which match holds, in document order.
  static std::vector<const GumboNode*> All(const GumboNode* node,
                                           const std::function<bool(const GumboNode*)>& match) {
    std::vector<const GumboNode*> found;
    Walk(node, match, found);
    return found;
  }
  std::vector<const GumboNode*> All(const std::function<bool(const GumboNode*)>& match) const {
    return All(root(), match);
  }
  static std::vector<const GumboNode*> ByTag(const GumboNode* node, GumboTag tag) {
    // Reading v.element needs no type check here, because Walk calls match on elements only.
    return All(node, [tag](const GumboNode* n) { return n->v.element.tag == tag; });
  }
  std::vector<const GumboNode*> ByTag(GumboTag tag) const { return ByTag(root(), tag); }

  static std::string Attribute(const GumboNode* node, const char* name) {
    const GumboAttribute* a = gumbo_get_attribute(&node->v.element.attributes, name);
    // A missing attribute and an empty one both give "".
    return a != nullptr ? a->value : "";
  }
  static bool HasClass(const GumboNode* node, std::string_view cls) {
    // The spaces on both sides make this a match of whole class names: "kills" is not found in
    // "game-kills".
    const std::string classes = " " + Attribute(node, "class") + " ";
    return classes.find(" " + std::string(cls) + " ") != std::string::npos;
  }
  // The text of node and everything under it.
  static std::string Text(const GumboNode* node) {
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE) {
      return node->v.text.text;
    }
    std::string text;
    // Comments and other node types add nothing to the text.
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_DOCUMENT) return text;
    const GumboVector& children =
        node->type == GUMBO_NODE_ELEMENT ? node->v.element.children : node->v.document.children;
    for (unsigned i = 0; i < children.length; ++i) {
      text += Text(static_cast<const GumboNode*>(children.data[i]));
    }
    return text;
  }

 private:
  static void Walk(const GumboNode* node, const std::function<bool(const GumboNode*)>& match,
                   std::vector<const GumboNode*>& found) {
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_DOCUMENT) return;
    // The document node has no v.element, so it is walked through but never matched.
    if (node->type == GUMBO_NODE_ELEMENT && match(node)) found.push_back(node);
    const GumboVector& children =
        node->type == GUMBO_NODE_ELEMENT ? node->v.element.children : node->v.document.children;
    for (unsigned i = 0; i < children.length; ++i) {
      Walk(static_cast<const GumboNode*>(children.data[i]), match, found);
    }
  }

  std::string html_;
  GumboOutput* output_;
};

}  // namespace fragtally::testing
