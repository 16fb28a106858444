#include "parse/obituary.h"

#include <cstddef>

#include "parse/classify_line.h"
#include "parse/message_index.h"

namespace fragtally {

namespace {

MessageIndex BuildCatalogueIndex() {
  MessageIndex index;
  index.Build(KillerMessages, DeathMessages);
  return index;
}

}  // namespace

const MessageIndex classify::catalogueIndex = BuildCatalogueIndex();

namespace {

using classify::Head;
using classify::kChatMark;
using classify::KillerResult;

// The cutting operations count positions from 1, as the message layout is
// described; 0 means "not found".
std::ptrdiff_t Find(std::string_view text, std::string_view t) {
  if (t.empty()) return 0;
  const auto at = text.find(t);
  return at == std::string_view::npos ? 0 : static_cast<std::ptrdiff_t>(at) + 1;
}

// Whether kChatMark begins in front of position p (counted from 1): whether
// it occurs in the line's first p + 1 bytes. The plain search, for the
// plain classification.
bool ChatBeforeBySearch(std::string_view line, std::ptrdiff_t p) {
  if (p < 2) return false;
  const auto end = static_cast<std::size_t>(p) + 2;
  return line.substr(0, end < line.size() ? end : line.size()).find(kChatMark) !=
         std::string_view::npos;
}

}  // namespace

classify::Classified classify::ClassifyByFind(std::string_view line, std::size_t place) {
  using classify::catalogueIndex;
  using classify::ChatBefore;
  Classified c;
  // Every text begins at an opening byte, so a chat mark whose space is the
  // line's first opening byte stands in front of any text.
  if (place != MessageIndex::Answer::kNoPlace && classify::MarkEndsAt(line, place)) {
    return c;
  }
  if (!catalogueIndex.usable()) {
    c.result = ClassifyLineByTables(line, c.index, c.name, c.victim);
    return c;
  }
  std::array<std::ptrdiff_t, 64> first;  // valid where the bit in found is set
  const std::uint64_t found = catalogueIndex.Find(line, first);
  if (found == 0) return c;
  // The first entry in table order whose texts all occur.
  if (const int i = catalogueIndex.FirstKillerEntry(found); i >= 0) {
    const auto p = first[static_cast<std::size_t>(catalogueIndex.KillerText(2 * i))];
    if (!ChatBefore(line, p)) c.result = KillerResult(line, i, p, c.index, c.name, c.victim);
    return c;
  }
  if (const int i = catalogueIndex.FirstDeathEntry(found); i >= 0) {
    const auto p = first[static_cast<std::size_t>(catalogueIndex.DeathText(i))];
    if (!ChatBefore(line, p)) {
      c.result = kDeathMatch;
      c.name = Head(line, p);
      c.index = i;
    }
  }
  return c;
}

void FillCatalogue() {}

int ClassifyLine(std::string_view line, std::int32_t& index, std::string_view& name,
                 std::string_view& victim) {
  const classify::Classified c = classify::Classify(line);
  // What the result does not set stays as it was: the victim for a death,
  // all three for nothing.
  if (c.result != kNothing) {
    index = c.index;
    name = c.name;
  }
  if (c.result == kKillerMatch) victim = c.victim;
  return c.result;
}

int ClassifyLineByTables(std::string_view line, std::int32_t& index, std::string_view& name,
                         std::string_view& victim) {
  for (int i = 0; i < kKillerEntries; ++i) {
    const std::string_view prefix = KillerMessages[static_cast<std::size_t>(2 * i)];
    const std::string_view suffix = KillerMessages[static_cast<std::size_t>(2 * i + 1)];
    const std::ptrdiff_t p = Find(line, prefix);
    const std::ptrdiff_t q = suffix.empty() ? p : Find(line, suffix);
    if (p == 0 || q == 0) continue;
    if (ChatBeforeBySearch(line, p)) return kNothing;
    return KillerResult(line, i, p, index, name, victim);
  }
  for (int i = 0; i < kDeathEntries; ++i) {
    const std::ptrdiff_t p = Find(line, DeathMessages[static_cast<std::size_t>(i)]);
    if (p != 0) {
      if (ChatBeforeBySearch(line, p)) return kNothing;
      name = Head(line, p);
      index = i;
      return kDeathMatch;
    }
  }
  return kNothing;
}

}  // namespace fragtally
