// The web report loaded from disk in headless Chromium: the DOM it builds
// (--dump-dom) holds the leaderboard, shows hostile names as text and holds
// no element or handler of theirs; nothing is written outside the site; the
// site's sorting orders a table as a click asks.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "files/store.h"
#include "support/tally_slots.h"
#include "support/temp_dir.h"
#include "stats/insight_games.h"
#include "web/html_tree.h"
#include "web/site_scripts.h"
#include "web/web_report.h"

namespace fragtally::web {
namespace {

namespace fs = std::filesystem;
using testing::GameOutline;
using testing::HtmlTree;

using namespace testing::slots;

const std::string kScript = "<script>alert(1)</script>";
const std::string kImage = "\"><img src=x onerror=alert(2)>";
const std::string kPath = "../../../x";
const std::string kEntity = "&amp;";

// The DOM Chromium builds from the page at path, as HTML.
std::string DumpDom(const fs::path& page) {
  const fragtally::testing::TempDir profile;
  const std::string command =
      std::string("timeout 120 ") + FRAGTALLY_CHROMIUM +
      " --headless --no-sandbox --disable-gpu --disable-quic --no-first-run"
      " --disable-background-networking --disable-component-update --disable-sync"
      " --user-data-dir=" +
      profile.path().string() + " --dump-dom 'file://" + fs::absolute(page).string() +
      "' 2>/dev/null";
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    names.insert(fs::relative(entry.path(), dir).string());
  }
  return names;
}

// Every element and attribute a name could have smuggled in is absent: the
// only script is the site's own, no image, no handler.
void ExpectNothingInjected(const HtmlTree& dom, const std::string& page) {
  const auto scripts = dom.ByTag(GUMBO_TAG_SCRIPT);
  ASSERT_EQ(scripts.size(), 1u) << page;
  const std::string src = HtmlTree::Attribute(scripts[0], "src");
  EXPECT_EQ(src.substr(src.size() - 7), "sort.js") << page;
  EXPECT_EQ(HtmlTree::Text(scripts[0]), "") << page;
  EXPECT_TRUE(dom.ByTag(GUMBO_TAG_IMG).empty()) << page;
  for (const GumboNode* e : dom.All([](const GumboNode*) { return true; })) {
    const GumboVector& attributes = e->v.element.attributes;
    for (unsigned i = 0; i < attributes.length; ++i) {
      const std::string name = static_cast<const GumboAttribute*>(attributes.data[i])->name;
      EXPECT_NE(name.rfind("on", 0), 0u) << page << ": " << name;
    }
  }
}

TEST(Browser, HostileNamesAreTextInChromiumsDom) {
  const fragtally::testing::ScopedTempDir dir;
  testing::StoreOutlines({
      {{kScript, kImage, kPath, kEntity},
       {{kScript, kImage, kRailgun, 3},
        {kPath, kEntity, kRailgun, 1},
        {kImage, kScript, kRailgun, 1}},
       {},
       {}},
      {{kScript, kPath}, {{kScript, kPath, kRailgun, 2}}, {}, {}},
  });
  const std::set<std::string> before = Listing(fs::current_path());
  const bool strayBefore = fs::exists(fs::current_path().parent_path() / "x");
  {
    Result<Store> store = Store::Open(".");
    ASSERT_TRUE(store.ok());
    ASSERT_TRUE(WriteWebReport(*store, "site", {}, nullptr).ok());
  }
  // Nothing beside the site changed, and no page took a name as its file name.
  std::set<std::string> after;
  for (const std::string& name : Listing(fs::current_path())) {
    if (name.rfind("site", 0) != 0) after.insert(name);
  }
  EXPECT_EQ(after, before);
  EXPECT_EQ(fs::exists(fs::current_path().parent_path() / "x"), strayBefore);
  for (const std::string& name : Listing("site")) {
    for (const char ch : name) {
      EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(ch)) || ch == '/' || ch == '.' ||
                  ch == '-' || ch == '_')
          << name;
    }
  }

  const HtmlTree index(DumpDom("site/index.html"));
  ExpectNothingInjected(index, "index");
  const auto rows = HtmlTree::ByTag(index.ByTag(GUMBO_TAG_TABLE).at(0), GUMBO_TAG_TR);
  ASSERT_EQ(rows.size(), 5u);
  std::set<std::string> names;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const auto cells = HtmlTree::ByTag(rows[r], GUMBO_TAG_TD);
    ASSERT_GE(cells.size(), 2u);
    EXPECT_TRUE(HtmlTree::HasClass(cells[1], "name"));
    names.insert(HtmlTree::Text(cells[1]));
  }
  EXPECT_EQ(names, (std::set<std::string>{kScript, kImage, kPath, kEntity}));
  // The policy lets the site's own script run: it marked the table it sorts.
  EXPECT_EQ(HtmlTree::Attribute(index.ByTag(GUMBO_TAG_TABLE).at(0), "data-sorting"), "ready");
  // kScript wins both its games: first row.
  EXPECT_EQ(HtmlTree::Text(HtmlTree::ByTag(rows[1], GUMBO_TAG_TD)[1]), kScript);

  // Players are numbered in byte order within the first game: kScript is
  // the fourth. Its page's title and heading show the name as text.
  const HtmlTree player(DumpDom("site/players/4.html"));
  ExpectNothingInjected(player, "player");
  EXPECT_EQ(HtmlTree::Text(player.ByTag(GUMBO_TAG_TITLE).at(0)), kScript + " - fragtally");
  EXPECT_EQ(HtmlTree::Text(player.ByTag(GUMBO_TAG_H1).at(0)), kScript);
  const std::string text = HtmlTree::Text(player.root());
  EXPECT_NE(text.find(kImage), std::string::npos);
  EXPECT_NE(text.find(kPath), std::string::npos);

  const HtmlTree game(DumpDom("site/games/1.html"));
  ExpectNothingInjected(game, "game");
  std::set<std::string> shown;
  for (const GumboNode* cell :
       game.All([](const GumboNode* n) { return HtmlTree::HasClass(n, "name"); })) {
    shown.insert(HtmlTree::Text(cell));
  }
  for (const std::string& name : {kScript, kImage, kPath, kEntity}) {
    EXPECT_EQ(shown.count(name), 1u) << name;
  }

  // The search page's scripts run under the policy: the index loaded, the
  // search box, hidden for readers without script, is shown.
  const HtmlTree search(DumpDom("site/search.html"));
  const auto forms =
      search.All([](const GumboNode* n) { return HtmlTree::Attribute(n, "id") == "search-form"; });
  ASSERT_EQ(forms.size(), 1u);
  EXPECT_EQ(gumbo_get_attribute(&forms[0]->v.element.attributes, "hidden"), nullptr);
}

// Each table's heading is clicked (once, or twice for the third) by a
// script of the test's own once the site's script is ready.
TEST(Browser, AFirstClickSortsNumbersLargestFirstAndTextFromA) {
  const fragtally::testing::ScopedTempDir dir;
  std::ofstream("sort.js") << kSortScript;
  std::ofstream("click.js") << "document.addEventListener('DOMContentLoaded', function () {\n"
                               "  var tables = document.querySelectorAll('table');\n"
                               "  tables[0].querySelectorAll('th')[1].click();\n"
                               "  tables[1].querySelectorAll('th')[0].click();\n"
                               "  tables[2].querySelectorAll('th')[1].click();\n"
                               "  tables[2].querySelectorAll('th')[1].click();\n"
                               "});\n";
  std::string table =
      "<table class=\"sortable\"><thead><tr><th>Name</th><th>Kills</th></tr></thead><tbody>"
      "<tr><td>b</td><td>2</td></tr><tr><td>C</td><td>10</td></tr>"
      "<tr><td>a</td><td>&#8211;</td></tr><tr><td>d</td><td>1.5</td></tr></tbody></table>";
  std::ofstream("page.html") << "<!DOCTYPE html><html><head><script src=\"sort.js\" defer></script>"
                                "<script src=\"click.js\" defer></script></head><body>"
                             << table << table << table << "</body></html>";
  const HtmlTree page(DumpDom("page.html"));
  const auto tables = page.ByTag(GUMBO_TAG_TABLE);
  ASSERT_EQ(tables.size(), 3u);
  const auto firstCells = [](const GumboNode* t) {
    std::string names;
    for (const GumboNode* row :
         HtmlTree::ByTag(HtmlTree::ByTag(t, GUMBO_TAG_TBODY).at(0), GUMBO_TAG_TR)) {
      names += HtmlTree::Text(HtmlTree::ByTag(row, GUMBO_TAG_TD).at(0));
    }
    return names;
  };
  EXPECT_EQ(firstCells(tables[0]), "Cbda");  // 10, 2, 1.5, then the cell without a number
  EXPECT_EQ(firstCells(tables[1]), "abCd");
  EXPECT_EQ(firstCells(tables[2]), "adbC");  // the second click: smallest first
}

}  // namespace
}  // namespace fragtally::web
