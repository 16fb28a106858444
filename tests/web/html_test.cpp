// Names into HTML: escaping and the colour runs.

#include "web/html.h"

#include <gtest/gtest.h>

namespace fragtally::web {
namespace {

TEST(Escape, EveryCharacterThatEndsTextOrAnAttributeBecomesAReference) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  // Bytes that do not form valid UTF-8 are read one by one as Latin-1. In the cut sequence F0 9F
  // 98 the fourth byte is lacking, so F0 becomes C3 B0, 9F becomes C2 9F and 98 becomes C2 98. The
  // last case needs the two control bytes replaced, as a reference to their own codes would not
  // do.
  const Case cases[] = {
      {"plain", "Player", "Player"},
      {"markup", "<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"attribute breakout", "\"><img src=x onerror=alert(2)>",
       "&quot;&gt;&lt;img src=x onerror=alert(2)&gt;"},
      {"single quote", "it's", "it&#39;s"},
      {"an entity stays text", "&amp;", "&amp;amp;"},
      {"high bytes are Latin-1", "\xE9t\xE9", "\xC3\xA9t\xC3\xA9"},
      {"UTF-8 stays UTF-8", "\xF0\x9F\x98\x80 Jos\xC3\xA9", "\xF0\x9F\x98\x80 Jos\xC3\xA9"},
      {"a cut sequence is Latin-1", "a\xF0\x9F\x98", "a\xC3\xB0\xC2\x9F\xC2\x98"},
      {"an overlong form is Latin-1", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
      {"a surrogate is Latin-1", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},
      {"UTF-8 beside a stray byte", "\xC3\xA9\xE9", "\xC3\xA9\xC3\xA9"},
      {"control bytes", std::string("a\x01\x7F", 3), "a&#xFFFD;&#xFFFD;"},
  };
  for (const Case& c : cases) EXPECT_EQ(Escape(c.in), c.out) << c.name;
}

TEST(ColouredName, RunsBecomeSpansAndTheirTextIsEscaped) {
  // Code 7 closes the red run and opens no span of its own, and the markup after it is still
  // escaped.
  EXPECT_EQ(ColouredName("^1Red^7<b>"), "<span class=\"c1\">Red</span>&lt;b&gt;");
  EXPECT_EQ(ColouredName("plain"), "plain");
  EXPECT_EQ(ColouredName("^9x"), "<span class=\"c1\">x</span>");  // (9 - 0) mod 8
  EXPECT_EQ(ColouredName("^1"), "^1");                            // codes only: shown as typed
}

}  // namespace
}  // namespace fragtally::web
