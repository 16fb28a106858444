/*
 * Holds two browser scripts as text and the escaping for strings put into script. Both scripts
 * wait for the page's DOM and work on elements already in it: one reorders table rows on a heading
 * click, the other lists links from an index object that must be set by then. JsonString turns
 * arbitrary bytes into a quoted literal that can stand in such an index.
 */
#include "web/site_scripts.h"

#include <fmt/format.h>

#include <iterator>

#include "common/utf8.h"

namespace fragtally::web {

// Cells compare by the number they start with, so "45.2%" counts as 45.2. In a mixed column
// numbers rank above text, which puts them first when descending. Each heading remembers its own
// direction: coming back to a column after sorting by another turns round the order it last had.
// Appending a row already in the body moves it, so no row is doubled.
const char* const kSortScript = R"('use strict';
document.addEventListener('DOMContentLoaded', function () {
  function value(cell) {
    var text = cell.textContent.trim();
    var n = parseFloat(text);
    return { text: text, number: isNaN(n) ? null : n };
  }
  document.querySelectorAll('table.sortable').forEach(function (table) {
    table.setAttribute('data-sorting', 'ready');
    table.querySelectorAll('thead th').forEach(function (th, column) {
      var descending = null;
      th.addEventListener('click', function () {
        var bodies = Array.prototype.slice.call(table.tBodies);
        if (descending === null) {
          // Numbers largest first; text (or no number at all) from A.
          descending = bodies.some(function (body) {
            return Array.prototype.some.call(body.rows, function (row) {
              return row.cells[column] && value(row.cells[column]).number !== null;
            });
          });
        } else {
          descending = !descending;
        }
        bodies.forEach(function (body) {
          var rows = Array.prototype.slice.call(body.rows);
          rows.sort(function (a, b) {
            var x = value(a.cells[column]), y = value(b.cells[column]);
            var c;
            if (x.number !== null && y.number !== null) c = x.number - y.number;
            else if (x.number !== null) c = 1;
            else if (y.number !== null) c = -1;
            else c = x.text.localeCompare(y.text);
            return descending ? -c : c;
          });
          rows.forEach(function (row) { body.appendChild(row); });
        });
        table.setAttribute('data-sorted', column + (descending ? ' descending' : ' ascending'));
      });
    });
  });
});
)";

// The index needs the arrays players and maps, each entry a name and then its link. The limit of
// 50 is shared and players go first, so 50 matching players leave no room for maps. The form stays
// hidden unless the index and both elements are there. The closing call to show covers text
// already in the box.
const char* const kSearchScript = R"('use strict';
document.addEventListener('DOMContentLoaded', function () {
  var index = window.fragtallySearchIndex;
  var box = document.getElementById('search');
  var results = document.getElementById('results');
  if (!index || !box || !results) return;
  document.getElementById('search-form').hidden = false;
  var limit = 50;
  function show() {
    var query = box.value.trim().toLowerCase();
    while (results.firstChild) results.removeChild(results.firstChild);
    if (query === '') return;
    var shown = 0;
    [['players', 'player'], ['maps', 'map']].forEach(function (kind) {
      index[kind[0]].forEach(function (entry) {
        if (shown >= limit || entry[0].toLowerCase().indexOf(query) < 0) return;
        var item = document.createElement('li');
        var link = document.createElement('a');
        link.href = entry[1];
        link.textContent = entry[0];
        item.appendChild(link);
        item.appendChild(document.createTextNode(' (' + kind[1] + ')'));
        results.appendChild(item);
        ++shown;
      });
    });
    if (shown === 0) {
      var none = document.createElement('li');
      none.textContent = 'Nothing found';
      results.appendChild(none);
    }
  }
  box.addEventListener('input', show);
  show();
});
)";

std::string JsonString(std::string_view bytes) {
  std::string out = "\"";
  // Four hex digits are enough: the codes passed here are single bytes or U+2028 and U+2029, so no
  // surrogate pair is needed.
  const auto escaped = [&out](char32_t code) {
    fmt::format_to(std::back_inserter(out), "\\u{:04x}", static_cast<unsigned>(code));
  };
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    const char ch = bytes[at];
    const auto b = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (b < 0x20 || b == 0x7F || ch == '<' || ch == '>' || ch == '&') {
      escaped(b);
    } else if (b < 0x80) {
      out += ch;
    } else if (char32_t code = 0; const std::size_t length = Utf8SequenceAt(bytes, at, &code)) {
      if (code == 0x2028 || code == 0x2029) {
        escaped(code);
      } else {
        out.append(bytes.substr(at, length));
      }
      // The loop adds the last step itself: a three-byte character at 4 moves at to 6, and the
      // next round starts at 7.
      at += length - 1;
    } else {
      escaped(b);
    }
  }
  out += '"';
  return out;
}

}  // namespace fragtally::web
