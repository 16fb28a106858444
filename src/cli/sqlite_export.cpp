/*
 * Copies every stored game into an SQLite database that appears under its final name only once it
 * is finished. ExportSqlite makes a temporary file beside the target, has WriteDatabase fill it,
 * then flushes and renames it. WriteDatabase creates the tables, prepares one INSERT for each and
 * reuses them throughout the store's walk, binding values through a Row. The INSERTs name no
 * columns, so the schema, the placeholder counts and the order of the binds must change together.
 * KillColumns, SuicideColumns and WeaponColumns derive the figure columns from the window's
 * headings.
 */
#include "cli/sqlite_export.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>

#include "cli/games_report.h"
#include "cli/report.h"
#include "common/file_system.h"
#include "cli/cli.h"
#include "files/store.h"
#include "views/main_grids.h"

namespace fragtally::cli {
namespace {

// Lowers ASCII letters and turns spaces into underscores: "kills_" with a heading "Big Gun" would
// give "kills_big_gun". Other characters pass unchanged and the result enters the schema unquoted,
// so a heading must yield a valid and distinct column name.
std::string ColumnOf(std::string_view prefix, std::string_view heading) {
  std::string column(prefix);
  for (const char ch : heading) {
    column += ch == ' ' ? '_' : static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
  }
  return column;
}

// sqlite3_close refuses while a statement is still open. A Statement must therefore be declared
// after its Database, so that an early return destroys it first.
struct DatabaseCloser {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// Borrows the connection, which must outlive it. what_ begins each error message and is the path
// the user asked for, not the temporary file's.
class Writer {
 public:
  Writer(sqlite3* db, std::string what) : db_(db), what_(std::move(what)) {}

  Status Failure() const {
    return Status::Error(StatusCode::kIoError, what_ + ": " + sqlite3_errmsg(db_));
  }

  Status Execute(const std::string& sql) {
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return Failure();
    return Status::Ok();
  }

  Result<Statement> Prepare(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      return Failure();
    }
    return Statement(statement);
  }

  // Binds values from column 1 on, runs the statement and resets it.
  class Row {
   public:
    // The first failed bind clears ok_, which skips the binds after it and makes Insert fail
    // without running the statement, so a chain of calls needs only one check at its end.
    Row(Writer& writer, sqlite3_stmt* statement) : writer_(writer), statement_(statement) {}
    Row& Int(std::int64_t value) {
      // column_ is raised before use because SQLite counts parameters from 1. In a players row the
      // game takes 1 and the name 2 and 3, so the kills start at 4.
      if (ok_) ok_ = sqlite3_bind_int64(statement_, ++column_, value) == SQLITE_OK;
      return *this;
    }
    // A name: its bytes as a BLOB, then the same mapping to text as JSON.
    Row& Name(std::string_view bytes) {
      if (ok_) {
        ok_ = sqlite3_bind_blob(statement_, ++column_, bytes.data(), static_cast<int>(bytes.size()),
                                SQLITE_TRANSIENT) == SQLITE_OK;
      }
      const std::string text = Latin1ToUtf8(bytes);
      if (ok_) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes now; text is gone before Insert runs the
        // statement.
        ok_ = sqlite3_bind_text(statement_, ++column_, text.data(), static_cast<int>(text.size()),
                                SQLITE_TRANSIENT) == SQLITE_OK;
      }
      return *this;
    }
    // Still uses up a column, so the values after it stay in place.
    Row& Null() {
      if (ok_) ok_ = sqlite3_bind_null(statement_, ++column_) == SQLITE_OK;
      return *this;
    }
    // A text the system keeps as bytes (a map, a server's name): the JSON
    // mapping to text; NULL when empty, as unknown.
    Row& Text(std::string_view bytes) {
      if (bytes.empty()) return Null();
      const std::string text = Latin1ToUtf8(bytes);
      if (ok_) {
        ok_ = sqlite3_bind_text(statement_, ++column_, text.data(), static_cast<int>(text.size()),
                                SQLITE_TRANSIENT) == SQLITE_OK;
      }
      return *this;
    }
    template <typename T>
    Row& Maybe(const std::optional<T>& value) {
      return value ? Int(static_cast<std::int64_t>(*value)) : Null();
    }
    // An INSERT yields no rows, so success is SQLITE_DONE. The reset also follows a failure and
    // readies the shared statement for the next Row. It does not clear the bindings: a column that
    // a Row left out would keep the previous row's value.
    Status Insert() {
      const bool done = ok_ && sqlite3_step(statement_) == SQLITE_DONE;
      sqlite3_reset(statement_);
      if (!done) return writer_.Failure();
      return Status::Ok();
    }

   private:
    Writer& writer_;
    sqlite3_stmt* statement_;
    int column_ = 0;
    bool ok_ = true;
  };

 private:
  sqlite3* db_;
  std::string what_;
};

// Puts the comma before each column, so the result can follow a fixed column directly: a and b
// with " INTEGER" give ", a INTEGER, b INTEGER", and an empty list gives nothing.
std::string Joined(const std::vector<std::string>& columns, std::string_view each) {
  std::string out;
  for (const std::string& column : columns) {
    out += ", ";
    out += column;
    out += each;
  }
  return out;
}

// A count of 3 gives "?, ?, ?".
std::string Placeholders(std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += i == 0 ? "?" : ", ?";
  return out;
}

// Fills the database at path (an empty file) with every stored game.
Status WriteDatabase(Store& store, const std::string& path, const std::string& what) {
  sqlite3* opened = nullptr;
  // Without SQLITE_OPEN_CREATE the file must already exist; ExportSqlite has created it.
  const int rc = sqlite3_open_v2(path.c_str(), &opened, SQLITE_OPEN_READWRITE, nullptr);
  // A failed open can still return a handle that has to be closed, so it is owned before rc is
  // checked. With no handle at all, the message comes from rc.
  Database db(opened);
  if (rc != SQLITE_OK) {
    return Status::Error(StatusCode::kIoError,
                         what + ": " + (opened ? sqlite3_errmsg(opened) : sqlite3_errstr(rc)));
  }
  Writer writer(db.get(), what);
  // The file becomes visible only by the rename after it is complete and
  // flushed, so the database needs neither a journal nor syncs of its own.
  const std::vector<std::string> kills = KillColumns();
  const std::vector<std::string> suicides = SuicideColumns();
  const std::vector<std::string> weapons = WeaponColumns();
  const std::string schema =
      "PRAGMA journal_mode = OFF;\n"
      "PRAGMA synchronous = OFF;\n"
      "BEGIN;\n"
      "CREATE TABLE games (game INTEGER PRIMARY KEY, players INTEGER NOT NULL);\n"
      "CREATE TABLE players (game INTEGER NOT NULL REFERENCES games (game), "
      "name BLOB NOT NULL, name_text TEXT NOT NULL" +
      Joined(kills, " INTEGER NOT NULL") + Joined(suicides, " INTEGER NOT NULL") +
      ");\n"
      "CREATE TABLE victims (game INTEGER NOT NULL REFERENCES games (game), "
      "killer BLOB NOT NULL, killer_text TEXT NOT NULL, victim BLOB NOT NULL, "
      "victim_text TEXT NOT NULL, count INTEGER NOT NULL" +
      Joined(weapons, " INTEGER NOT NULL") +
      ");\n"
      "CREATE TABLE game_facts (game INTEGER PRIMARY KEY REFERENCES games (game), map TEXT, "
      "gametype INTEGER, hostname TEXT, exit TEXT, red_score INTEGER, blue_score INTEGER, "
      "played_at TEXT, stored_at TEXT, source TEXT, log TEXT);\n"
      "CREATE TABLE player_facts (game INTEGER NOT NULL REFERENCES games (game), "
      "name BLOB NOT NULL, name_text TEXT NOT NULL, team TEXT, bot INTEGER, key TEXT, "
      "score INTEGER, team_kills INTEGER);\n";
  if (Status status = writer.Execute(schema); !status.ok()) return status;

  Result<Statement> gameRow = writer.Prepare("INSERT INTO games VALUES (?, ?)");
  if (!gameRow.ok()) return gameRow.status();
  // The 3 are game, name and name_text; in victims the 6 are game, two columns each for killer and
  // victim, and count.
  Result<Statement> playerRow = writer.Prepare(
      "INSERT INTO players VALUES (" + Placeholders(3 + kills.size() + suicides.size()) + ")");
  if (!playerRow.ok()) return playerRow.status();
  Result<Statement> victimRow =
      writer.Prepare("INSERT INTO victims VALUES (" + Placeholders(6 + weapons.size()) + ")");
  if (!victimRow.ok()) return victimRow.status();
  Result<Statement> gameFactsRow =
      writer.Prepare("INSERT INTO game_facts VALUES (" + Placeholders(11) + ")");
  if (!gameFactsRow.ok()) return gameFactsRow.status();
  Result<Statement> playerFactsRow =
      writer.Prepare("INSERT INTO player_facts VALUES (" + Placeholders(8) + ")");
  if (!playerFactsRow.ok()) return playerFactsRow.status();

  // The callback can only answer whether to go on, so its own error is kept here, apart from the
  // walk's status.
  Status failed;
  const Status walked = store.ForEachGame([&](const GameFigures& game) {
    failed = Writer::Row(writer, gameRow->get())
                 .Int(game.number)
                 .Int(static_cast<std::int64_t>(game.players.size()))
                 .Insert();
    for (const PlayerFigures& player : game.players) {
      if (!failed.ok()) return false;
      Writer::Row row(writer, playerRow->get());
      row.Int(game.number).Name(player.name);
      for (const std::int32_t k : player.kills) row.Int(k);
      // Must give as many values as SuicideColumns gives names, and in the same order: the display
      // order, not that of the slots.
      for (const int slot : kSuicideDisplaySlot)
        row.Int(player.suicides[static_cast<std::size_t>(slot)]);
      failed = row.Insert();
      // Entry v of victims belongs to player v of the same game, which supplies the victim's name.
      // Both sizes bound the loop, so a list of another length is never read past its end.
      for (std::size_t v = 0; v < player.victims.size() && v < game.players.size(); ++v) {
        if (!failed.ok()) return false;
        const VictimFigures& victim = player.victims[v];
        Writer::Row entry(writer, victimRow->get());
        entry.Int(game.number).Name(player.name).Name(game.players[v].name).Int(victim.count);
        for (int s = 0; s < kWeaponSlots; ++s)
          entry.Int(victim.byWeapon[static_cast<std::size_t>(s)]);
        failed = entry.Insert();
      }
    }
    // Catches the last insert above, and the games row of a game without players.
    if (!failed.ok()) return false;
    // The game's facts: a row for every game, unknown facts NULL.
    Result<GameFacts> facts = store.ReadGameFacts(game);
    if (!facts.ok()) {
      failed = facts.status();
      return false;
    }
    failed = Writer::Row(writer, gameFactsRow->get())
                 .Int(game.number)
                 .Text(facts->map)
                 .Maybe(facts->gametype)
                 .Text(facts->hostname)
                 .Text(facts->exit)
                 .Maybe(facts->redScore)
                 .Maybe(facts->blueScore)
                 .Text(facts->playedAt)
                 .Text(facts->storedAt ? UtcText(*facts->storedAt) : std::string())
                 .Text(SourceName(facts->source))
                 .Text(facts->log)
                 .Insert();
    for (std::size_t p = 0; p < game.players.size() && failed.ok(); ++p) {
      // The facts are matched to players by position. A player beyond the end of that list still
      // gets a row, from a default PlayerFacts.
      const PlayerFacts player = p < facts->players.size() ? facts->players[p] : PlayerFacts{};
      failed = Writer::Row(writer, playerFactsRow->get())
                   .Int(game.number)
                   .Name(game.players[p].name)
                   .Text(player.team ? TeamName(*player.team) : std::string_view())
                   .Maybe(player.bot)
                   .Text(player.key.value_or(std::string()))
                   .Maybe(player.score)
                   .Maybe(player.teamKills)
                   .Insert();
    }
    return failed.ok();
  });
  if (!walked.ok()) return walked;
  if (!failed.ok()) return failed;
  // Statements are finalized before the database closes, or it would not close.
  gameRow->reset();
  playerRow->reset();
  victimRow->reset();
  gameFactsRow->reset();
  playerFactsRow->reset();
  if (Status status = writer.Execute("COMMIT;"); !status.ok()) return status;
  // Closed by hand because the deleter would drop the result; release first, so that it is not
  // closed twice.
  const int closed = sqlite3_close(db.release());
  if (closed != SQLITE_OK)
    return Status::Error(StatusCode::kIoError, what + ": " + sqlite3_errstr(closed));
  return Status::Ok();
}

}  // namespace

std::vector<std::string> KillColumns() {
  std::vector<std::string> columns;
  for (const Heading& heading : kKillHeadings) columns.push_back(ColumnOf("kills_", heading.text));
  return columns;
}

std::vector<std::string> SuicideColumns() {
  std::vector<std::string> columns;
  for (const Heading& heading : kSuicideHeadings) {
    columns.push_back(ColumnOf("suicides_", heading.text));
  }
  return columns;
}

// Relies on kKillHeadings beginning with the weapons in slot order and having at least
// kWeaponSlots entries; with fewer, resize would add empty names.
std::vector<std::string> WeaponColumns() {
  std::vector<std::string> columns = KillColumns();
  columns.resize(kWeaponSlots);
  return columns;
}

Status ExportSqlite(Store& store, const std::string& path, bool replace) {
  constexpr StatusCode kFailed = StatusCode::kIoError;
  // Spares the work of an export that would be refused anyway. RenameNoReplace decides at the end,
  // as path may appear in the meantime.
  if (!replace && FileExists(path)) {
    return Status::Error(StatusCode::kRenameRefused, path + " exists; nothing was written");
  }
  const Result<std::string> temporary = CreateTemporaryBeside(path, kFailed);
  if (!temporary.ok()) return temporary.status();
  Status status = WriteDatabase(store, *temporary, path);
  // Comes before the rename, since the database did no syncs itself: otherwise a crash could leave
  // path naming a file whose contents never reached the disk.
  if (status.ok()) status = SyncPath(*temporary, kFailed, path);
  if (status.ok()) {
    status = replace ? ReplacePath(*temporary, path, kFailed) : RenameNoReplace(*temporary, path);
  }
  if (!status.ok()) {
    RemovePath(*temporary);
    return status;
  }
  // The rename changes the directory, which flushing the file alone does not cover.
  SyncDirectoryOf(path);
  return Status::Ok();
}

}  // namespace fragtally::cli
