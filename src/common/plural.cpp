/*
 * Appends a plain s whatever the word's ending; -1 takes it too.
 */
#include "common/plural.h"

namespace fragtally {

std::string Plural(std::int64_t count, std::string_view word) {
  std::string text = std::to_string(count);
  text += ' ';
  text += word;
  if (count != 1) text += 's';
  return text;
}

}  // namespace fragtally
