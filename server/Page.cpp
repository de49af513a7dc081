/*
 * Builds the whole leaderboard page as one string: a fixed head, then a section for each standard
 * board with its three periods, then the closing tags. Rows come from the store one window at a
 * time, and the page is returned only if every window could be read. Text from the catalog and the
 * store passes through escapeHtml as it is inserted, while periodHeading returns finished markup.
 */
#include "server/Page.h"

#include "boards/Catalog.h"

namespace server {

namespace {

// Leaves body and main open; the last append in renderBoardsPage closes them, so the two must
// change together.
constexpr const char* kHead = R"(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Gobble leaderboards</title>
<style>
body{margin:0;font-family:system-ui,-apple-system,"Segoe UI",Roboto,sans-serif;background:#f4f1ea;color:#222}
header{background:#3b2c6b;color:#fff;padding:1rem}
h1{margin:0;font-size:1.5rem}
main{padding:0.5rem 1rem 2rem;max-width:72rem;margin:0 auto}
h2{margin:1.5rem 0 0.5rem;font-size:1.3rem}
.periods{display:grid;grid-template-columns:repeat(auto-fit,minmax(17rem,1fr));gap:1rem}
.period{background:#fff;border-radius:0.6rem;padding:0.5rem 0.75rem;box-shadow:0 1px 3px rgba(0,0,0,.12)}
h3{margin:0.25rem 0 0.5rem;font-size:1.05rem}
h3 small{color:#777;font-weight:normal}
table{width:100%;border-collapse:collapse;font-size:0.95rem}
th,td{padding:0.3rem 0.25rem;text-align:left;border-bottom:1px solid #eee}
th{color:#666;font-weight:600}
td.rank{width:2.5rem;color:#666}
td.score,th.score{text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}
td.name{overflow-wrap:anywhere}
p.empty,p.total{color:#777;margin:0.5rem 0}
footer{color:#777;font-size:0.85rem;padding:0 1rem 1rem;text-align:center}
</style>
</head>
<body>
<header><h1>Gobble leaderboards</h1></header>
<main>
)";

// The result already contains tags and must not be escaped again. The substr offsets depend on the
// exact shape of periodKey: for "w2026-52", four characters from 1 give "2026" and the rest from 6
// gives "52".
std::string periodHeading(boards::Period p, int64_t nowMs) {
  switch (p) {
    case boards::Period::All:
      return "All time";
    case boards::Period::Week:
      // "w2026-52" -> "2026, week 52"
      return "This week <small>" + escapeHtml(boards::periodKey(p, nowMs).substr(1, 4)) + ", week " +
             escapeHtml(boards::periodKey(p, nowMs).substr(6)) + "</small>";
    case boards::Period::Day:
      // Drops the one-character prefix of the key and shows the rest as it is.
      return "Today <small>" + escapeHtml(boards::periodKey(p, nowMs).substr(1)) + " UTC</small>";
  }
  return "";
}

}  // namespace

// Works in one pass over the input, so the ampersands it adds are not escaped again: "a<b" gives
// "a&lt;b". A second call would turn that into "a&amp;lt;b", so escape exactly once. Other bytes,
// including those of multi-byte UTF-8 characters, are copied unchanged.
std::string escapeHtml(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::optional<std::string> renderBoardsPage(boards::BoardStore& store, int64_t nowMs) {
  std::string html = kHead;
  for (const boards::BoardInfo& b : boards::standardBoards()) {
    html += "<section>\n<h2>" + escapeHtml(b.title) + "</h2>\n<div class=\"periods\">\n";
    for (boards::Period p : {boards::Period::All, boards::Period::Week, boards::Period::Day}) {
      boards::WindowRequest r;
      r.board = b.key;
      r.period = p;
      r.from = 1;
      r.count = kPageRows;
      // One timestamp serves every window and heading, so a page rendered across midnight UTC does
      // not mix two days.
      r.nowMs = nowMs;
      const auto w = store.window(r);
      // One failed window discards the page built so far; a window without entries is not a
      // failure and gets its own text below.
      if (!w) return std::nullopt;
      html += "<div class=\"period\">\n<h3>" + periodHeading(p, nowMs) + "</h3>\n";
      if (w->entries.empty()) {
        html += "<p class=\"empty\">No scores yet.</p>\n";
      } else {
        html += "<table>\n<thead><tr><th>#</th><th>Player</th><th class=\"score\">Score</th></tr></thead>\n<tbody>\n";
        for (const boards::Entry& e : w->entries) {
          // The rank is the one the store gave, not a row counter.
          html += "<tr><td class=\"rank\">" + std::to_string(e.rank) + "</td><td class=\"name\">" + escapeHtml(e.name) +
                  "</td><td class=\"score\">" + escapeHtml(boards::formatScore(e.score, "en")) + "</td></tr>\n";
        }
        html += "</tbody>\n</table>\n";
        // The total is the store's figure for the window, not the number of rows printed above it.
        html += "<p class=\"total\">" + std::to_string(w->total) + (w->total == 1 ? " player" : " players") + "</p>\n";
      }
      html += "</div>\n";
    }
    html += "</div>\n</section>\n";
  }
  html += "</main>\n<footer>Weeks and days are UTC.</footer>\n</body>\n</html>\n";
  return html;
}

}  // namespace server
