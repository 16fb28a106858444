/*
 * Walks the archive game by game, then checks the fact files and the totals file, and gathers
 * damage as problems and harmless findings as notes in one ArchiveCheck. The walk of the games has
 * to run first: the fact check reads the game counts, the first damaged game and the fingerprints
 * it leaves there. Each Checker writes into that shared result, so the problem count and the limit
 * on listed texts carry over from one step to the next. Damage is part of a successful result; an
 * error status means that something could not be read, and it replaces everything gathered so far.
 */
#include "files/archive_check.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "common/file_system.h"
#include "common/plural.h"
#include "files/archive.h"
#include "files/archive_index_file.h"
#include "files/archive_reader.h"
#include "files/formats.h"

namespace fragtally {

using files_internal::ArchiveReader;
using files_internal::GameBlock;
using files_internal::NameInField;
using files_internal::WalkWholeGames;
using files_internal::WholeGames;

namespace {

// Kill slots that name a weapon: all but the captures, which have no victim.
constexpr std::size_t kWeaponSlots = kCaptureSlot;

// Only exactly 1 takes the singular, so an empty rest reads "0 bytes".
std::string Bytes(std::uint64_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

// A name as it can be shown on one line: printable bytes as they are, the
// others as \xNN.
std::string Shown(std::string_view name) {
  // The quote and the backslash are printable but are escaped as well, so a quote inside a name
  // cannot be taken for the end of the text.
  std::string text = "\"";
  for (const char c : name) {
    // Plain char may be signed: without the cast byte 0xe9 would be negative, and its shifted
    // value would index kHex outside its digits.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f && c != '"' && c != '\\') {
      text += c;
    } else {
      static constexpr char kHex[] = "0123456789abcdef";
      text += "\\x";
      // High digit first: a tab, 0x09, takes kHex[0] and kHex[9] and shows as \x09.
      text += kHex[byte >> 4];
      text += kHex[byte & 0xf];
    }
  }
  return text + "\"";
}

// Keeps two outcomes apart: damage goes into the ArchiveCheck and the checking goes on, while a
// failed read is held in status_ and ends it. It holds only a reference, so the ArchiveCheck must
// outlive it.
class Checker {
 public:
  explicit Checker(ArchiveCheck& check) : check_(check) {}

  // A problem of the whole file goes first: it says more than any detail.
  void Problem(std::string text, bool first = false) {
    auto& list = check_.problems;
    if (first) {
      // Added at the end and turned to the front: GCC 12's optimiser takes an
      // insert at the front for a possible null dereference (-Wnull-dereference).
      list.push_back(std::move(text));
      // The last element moves to the front and the others keep their order: [a, b] with c added
      // becomes [c, a, b].
      std::rotate(list.begin(), list.end() - 1, list.end());
      // The list held at most the limit before this one was added, so dropping a single text is
      // enough, and it is the latest detail that goes.
      if (list.size() > ArchiveCheck::kMaxListedProblems) list.pop_back();
    } else if (list.size() < ArchiveCheck::kMaxListedProblems) {
      list.push_back(std::move(text));
    }
    // Counted even when the text was dropped, so whole() and the comparison in CheckGame still see
    // problems past the listed ones.
    ++check_.problemCount;
  }

  // The players of one whole game: names, their order, and the victim blocks
  // against the kills. Returns false when a read failed (status_ says why).
  bool CheckGame(ArchiveReader& reader, const GameBlock& game) {
    // The count is compared, not the length of the list: the list stops growing at its limit, and
    // damage in a later game would then go unnoticed.
    const std::int64_t problemsBefore = check_.problemCount;
    const bool read = CheckPlayers(reader, game);
    // Zero means that no game is marked yet, so only the first game to raise a problem is
    // recorded. This runs before the read result is returned, so problems found ahead of a failed
    // read count too.
    if (check_.problemCount != problemsBefore && check_.firstDamagedGame == 0) {
      check_.firstDamagedGame = game.number;
    }
    return read;
  }

  // The walk's callback can only answer true or false, so the reason for a failed read is fetched
  // from here afterwards.
  Status status() const { return status_; }

 private:
  bool CheckPlayers(ArchiveReader& reader, const GameBlock& game) {
    const auto players = static_cast<std::uint64_t>(game.players);
    // A player is a header followed by as many victim blocks as the game has players. With 3
    // players that is 160 + 3 * 52 = 316 bytes from one player to the next.
    const std::uint64_t stride = format::PlayerBlockSize(players);
    const std::string where =
        "game " + std::to_string(game.number) + " (at byte " + std::to_string(game.offset) + ")";
    std::string previous;
    std::uint64_t player = game.offset + format::kGameHeaderSize;
    for (std::uint64_t p = 1; p <= players; ++p, player += stride) {
      const Result<const unsigned char*> header = reader.View(player, format::kPlayerHeaderSize);
      if (!header.ok()) return Failed(header.status());
      const unsigned char* const field = *header + format::kPlayerNameOffset;
      // Copied into a string because the name is needed again for the messages and for the
      // comparison with the next player. The header is not used once the victim blocks are viewed,
      // so nothing here needs an earlier view to outlast a later one.
      const std::string name(NameInField(field));
      const std::string who = where + ", player " + std::to_string(p) + " " + Shown(name);
      // A name that fills the whole field is reported, yet the player's order and kills are still
      // checked, so one fault does not hide the others.
      if (std::memchr(field, 0, kNameField) == nullptr) {
        Problem(who + ": the name field has no NUL in its " + std::to_string(kNameField) +
                " bytes");
      }
      // The first player has no predecessor; compared with the empty initial string, an empty
      // first name would pass for a repeated one.
      if (p > 1) {
        // Names must strictly ascend, and only neighbours are compared. In A, B, A the second A is
        // therefore reported as out of order, not as repeated.
        const int order = CompareNames(previous, name);
        if (order == 0) {
          Problem(who + ": the name is repeated; a game holds each player once");
        } else if (order > 0) {
          Problem(who + ": out of name order, after " + Shown(previous));
        }
      }
      // Summed in 64 bits because a damaged counter can hold any 32-bit value, and a few large
      // ones would overflow an int32.
      std::int64_t kills = 0;
      for (std::size_t slot = 0; slot < kWeaponSlots; ++slot) {
        kills +=
            format::GetInt32(*header + format::kPlayerKillsOffset + slot * format::kCounterSize);
      }

      std::int64_t victimCounts = 0;
      std::uint64_t victim = player + format::kPlayerHeaderSize;
      for (std::uint64_t v = 1; v <= players; ++v, victim += format::kVictimBlockSize) {
        const Result<const unsigned char*> block = reader.View(victim, format::kVictimBlockSize);
        if (!block.ok()) return Failed(block.status());
        // The block states its kills twice, as a total and by weapon. A total of 5 beside weapon
        // counts of 3 and 1 is reported as 5 against 4.
        const std::int32_t count = format::GetInt32(*block + format::kVictimCountOffset);
        std::int64_t byWeapon = 0;
        for (std::size_t slot = 0; slot < kWeaponSlots; ++slot) {
          byWeapon += format::GetInt32(*block + format::kVictimByWeaponOffset +
                                       slot * format::kCounterSize);
        }
        const std::int32_t captures =
            format::GetInt32(*block + format::kVictimByWeaponOffset +
                             static_cast<std::size_t>(kCaptureSlot) * format::kCounterSize);
        const std::string block_name = who + ", victim block " + std::to_string(v);
        if (count != byWeapon) {
          Problem(block_name + ": counts " + std::to_string(count) +
                  " kills, but its kills by weapon add up to " + std::to_string(byWeapon));
        }
        if (captures != 0) {
          Problem(block_name + ": holds " + std::to_string(captures) +
                  " flag captures, which no victim can have");
        }
        // Adds the stated total, not the weapon sum, so one wrong total can show twice. With
        // blocks of 2 and 3 and 5 kills in the header, a 3 changed to 7 is reported for its block
        // (7 against 3) and for the player (5 against 9).
        victimCounts += count;
      }
      if (victimCounts != kills) {
        Problem(who + ": has " + std::to_string(kills) + " kills by weapon, but " +
                std::to_string(victimCounts) + " in its victim blocks");
      }
      // Set for a misplaced name as well, so the next player is compared with the one that really
      // stands before it.
      previous = name;
    }
    return true;
  }

  // Returns false so that a caller can store the error and stop in one statement.
  bool Failed(Status status) {
    status_ = std::move(status);
    return false;
  }

  ArchiveCheck& check_;
  Status status_;
};

// What lies at the end of the whole games, when the count claims more.
std::string DamageAt(ArchiveReader& reader, const WholeGames& whole) {
  const std::string where =
      "game " + std::to_string(whole.count + 1) + " (at byte " + std::to_string(whole.end) + ")";
  // Called only when bytes follow the whole games, so fileSize is larger than end and the unsigned
  // difference cannot wrap.
  const std::uint64_t left = whole.fileSize - whole.end;
  // Tested before the header is viewed, since fewer bytes than a header cannot hold the player
  // count.
  if (left < format::kGameHeaderSize) {
    return where + " has only " + Bytes(left) + ", not even its player count";
  }
  const Result<const unsigned char*> header = reader.View(whole.end, format::kGameHeaderSize);
  if (!header.ok()) return where + " cannot be read";
  const std::int32_t players = format::GetInt32(*header);
  if (players < 1) {
    return where + " gives an impossible player count of " + std::to_string(players);
  }
  // What remains is a plausible count whose block does not fit. A count of 10 needs 4 + 1600 +
  // 5200 = 6804 bytes, so with 1000 left the walk had to stop here.
  return where + " says it has " + std::to_string(players) + " players, more than the " +
         Bytes(left) + " that follow can hold";
}

// Fills in the archive's part of the result. A missing file is a normal outcome and returns before
// any of the sizes and counts are set.
Status CheckGames(Directory& directory, ArchiveCheck& check) {
  if (!directory.Exists(kGamesFile)) {
    check.notes.push_back(std::string(kGamesFile) +
                          " does not exist here: an empty archive, made at the next start "
                          "or parse");
    return Status::Ok();
  }
  check.gamesFileExists = true;
  Result<ArchiveReader> reader =
      ArchiveReader::OfName(directory, kGamesFile, StatusCode::kArchiveNotReadable);
  if (!reader.ok()) return reader.status();
  Checker checker(check);
  // Only an archive with facts needs its games' fingerprints.
  const bool factsKept = directory.Exists(kFactsIndexFile);
  const Result<WholeGames> whole = WalkWholeGames(
      *reader,
      [&](const GameBlock& game) {
        // The players are checked before the fingerprint is taken. False ends the walk, and the
        // reason waits in checker.
        if (!checker.CheckGame(*reader, game)) return false;
        if (!factsKept) return true;
        // The block's fingerprint, which the game's facts record.
        const std::uint64_t size = format::GameBlockSize(static_cast<std::uint64_t>(game.players));
        const Result<const unsigned char*> block = reader->View(game.offset, size);
        if (!block.ok()) return true;
        // FNV-1a over single bytes: xor first, then multiply, with the product wrapping at 64
        // bits. IndexChecksum does the same steps on 8-byte words and gives other values, so one
        // cannot stand in for the other.
        std::uint64_t print = 14695981039346656037ull;
        for (std::uint64_t i = 0; i < size; ++i) {
          print ^= (*block)[i];
          print *= 1099511628211ull;
        }
        check.games.push_back({print, game.players});
        return true;
      },
      files_internal::CountUse::kIgnoreIfBroken);
  if (!whole.ok()) return whole.status();
  // An error the callback met must leave here, before the figures of a walk that was broken off
  // are taken for the state of the archive.
  if (!checker.status().ok()) return checker.status();

  check.gamesFileSize = whole->fileSize;
  check.storedCount = whole->stored;
  // A negative count vouches for no game. With -1 stored before 12 whole blocks, wholeGames is 0
  // and wholeBlocks is 12.
  check.wholeGames = whole->stored < 0 ? 0 : whole->count;
  check.wholeBlocks = whole->count;
  // In a file shorter than its own header, end may lie past the last byte; the unsigned difference
  // would then wrap to a huge number, so it counts as 0.
  check.trailingBytes = whole->fileSize > whole->end ? whole->fileSize - whole->end : 0;
  const std::string name = kGamesFile;

  if (whole->fileSize < format::kArchiveHeaderSize) {
    check.notes.push_back(name + " is " + Bytes(whole->fileSize) +
                          " long, shorter than its game count; the missing bytes read as zero");
  }
  // Three cases in order: a count that is impossible, one that claims more than is whole, and one
  // that is covered. Only the last leaves the archive whole as far as the count goes.
  if (whole->stored < 0) {
    std::string problem = "the game count at the start of " + name + " is " +
                          std::to_string(whole->stored) + ", which no archive can hold";
    if (whole->count > 0) {
      problem += "; " + Plural(whole->count, "game") + " whole behind it, which repair keeps";
    }
    // The walk has already listed the problems of single games, so this one is put ahead of them
    // and is shown even when the list is full.
    checker.Problem(std::move(problem), true);
  } else if (whole->stored > whole->count) {
    // With 10 games counted and 7 whole, bytes after the seventh mean a damaged eighth block that
    // DamageAt can describe; no bytes mean the file just stops.
    if (check.trailingBytes > 0) {
      checker.Problem("the game count says " + Plural(whole->stored, "game") + ", but only " +
                          Plural(whole->count, "game") +
                          " are whole: " + DamageAt(*reader, *whole) + ". fragtally shows the " +
                          Plural(whole->count, "game") +
                          " before the damage and adds no more games to this archive",
                      true);
    } else {
      checker.Problem("the game count says " + Plural(whole->stored, "game") +
                          ", but the file ends after " + Plural(whole->count, "game") +
                          "; either a raise of the count was cut short "
                          "(then every game is here and the next parse sets the count right) or "
                          "the file lost its end",
                      true);
    }
  } else if (check.trailingBytes > 0) {
    check.notes.push_back(Bytes(check.trailingBytes) +
                          " after the last game are left from an "
                          "interrupted parse; they are harmless and the next parse overwrites "
                          "them");
  }
  return Status::Ok();
}

// Relies on CheckGames having filled in games, wholeGames and firstDamagedGame.
Status CheckFactsFiles(Directory& directory, ArchiveCheck& check, Checker& checker) {
  // The facts of the games a repair keeps: a damaged game's block no longer
  // gives the fingerprint its facts were stored with.
  std::vector<GameOfFacts> counted = check.games;
  std::int32_t kept = check.wholeGames;
  // Everything from the first damaged game on is left out: with 9 games and damage in game 4,
  // facts are compared for games 1 to 3. A damaged game past the counted ones changes nothing,
  // hence the minimum.
  if (check.firstDamagedGame > 0) kept = std::min(kept, check.firstDamagedGame - 1);
  // Only ever shortens. The list is empty when no facts are kept, and a plain resize would fill it
  // with blank fingerprints.
  if (counted.size() > static_cast<std::size_t>(kept)) {
    counted.resize(static_cast<std::size_t>(kept));
  }
  const Result<FactsCheck> facts = CheckFacts(directory, counted);
  if (!facts.ok()) return facts.status();
  check.factsFileExists = facts->indexExists;
  const std::string name = kFactsIndexFile;
  // With an unusable index there is nothing to say about single records, so this one problem
  // stands for all of them.
  if (facts->indexDamaged) {
    check.factsDamaged = true;
    checker.Problem(name + " is not a file of game facts this program reads; repair sets it "
                           "aside and the games keep no facts");
    return Status::Ok();
  }
  for (const auto& [game, why] : facts->damaged) {
    check.factsDamaged = true;
    checker.Problem("the facts of game " + std::to_string(game) + " cannot be used: " + why +
                    "; repair keeps the game without them");
  }
  if (!facts->otherGames.empty()) {
    check.notes.push_back("the facts of " +
                          Plural(static_cast<std::int64_t>(facts->otherGames.size()), "game") +
                          " (the first is game " + std::to_string(facts->otherGames.front()) +
                          ") were stored for other games: games.dat was changed from outside, "
                          "and those games are shown without facts");
  }
  if (facts->indexExists && facts->gamesWithout > 0 && !counted.empty()) {
    check.notes.push_back("the last " + Plural(facts->gamesWithout, "game") +
                          " have no facts (stored by a program that does not keep them)");
  }
  // Measured against all counted games, not the shortened list, so facts of damaged games do not
  // pass for leftovers. 12 records with 10 games give 2. wholeGames was set to 0 for a negative
  // count, so the cast does not turn one into a huge number.
  if (facts->records > static_cast<std::uint64_t>(check.wholeGames)) {
    check.notes.push_back(
        std::to_string(facts->records - static_cast<std::uint64_t>(check.wholeGames)) +
        " facts past the counted games are left from an interrupted parse; "
        "they are harmless and the next parse overwrites them");
  }
  return Status::Ok();
}

// Looks at whether the file exists, can be read and has the right size; the sums in it are not
// compared with the games.
Status CheckTotals(Directory& directory, ArchiveCheck& check, Checker& checker) {
  const std::string name = kTotalsFile;
  if (!directory.Exists(name)) {
    check.notes.push_back(name + " does not exist here: it is made, all zero, at the next start "
                                 "or parse");
    return Status::Ok();
  }
  check.totalsFileExists = true;
  Result<std::unique_ptr<File>> file =
      directory.Open(name, OpenMode::kRead, StatusCode::kArchiveNotReadable);
  if (!file.ok()) return file.status();
  const Result<FileInfo> info = (*file)->Info(StatusCode::kArchiveNotReadable);
  if (!info.ok()) return info.status();
  // Reading it proves it can be read, as the summary does.
  unsigned char totals[format::kTotalsSize];
  const Result<std::size_t> got =
      (*file)->ReadAt(totals, sizeof totals, 0, StatusCode::kArchiveNotReadable);
  if (!got.ok()) return got.status();
  // The size comes from the file's information because the buffer holds no more than kTotalsSize
  // bytes, and a longer file would look right by what was read.
  check.totalsFileSize = info->size;
  if (check.totalsFileSize != format::kTotalsSize) {
    checker.Problem(name + " is " + Bytes(check.totalsFileSize) + " long instead of " +
                    Bytes(format::kTotalsSize) +
                    "; the next parse, or a change of the "
                    "player name, writes it anew");
  }
  return Status::Ok();
}

}  // namespace

Result<ArchiveCheck> CheckDataFiles(Store& store) {
  ArchiveCheck check;
  Status status = CheckGames(store.directory(), check);
  if (!status.ok()) return status;
  // games.idx is a cache: whatever its state, the check walked the archive
  // itself, so a stale or damaged one is only worth a note.
  if (check.gamesFileExists) {
    // Asked only when there is an archive, as the index can be judged only against one.
    std::string note = files_internal::IndexFileNote(store.directory());
    if (!note.empty()) check.notes.push_back(std::move(note));
  }
  // A second Checker on the same result: only its read status starts afresh. Facts and totals are
  // looked at even when there is no archive.
  Checker checker(check);
  status = CheckFactsFiles(store.directory(), check, checker);
  if (!status.ok()) return status;
  status = CheckTotals(store.directory(), check, checker);
  if (!status.ok()) return status;
  return check;
}

}  // namespace fragtally
