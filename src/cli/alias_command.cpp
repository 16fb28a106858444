// fragtally-cli alias [list | add NAME ALIAS... | remove NAME...]: the lines
// of aliases.txt in the data folder, which say which names are one player
// in the leaderboard and the report (files/aliases_file.h).

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "files/aliases_file.h"

namespace fragtally::cli {
namespace {

// Sets up the alias subcommand and runs one of its three actions on the alias lines. Parsing fills
// one shared options object, and the returned callback picks the action from the subcommand that
// was parsed. Listing only reads, while a change takes the lock, reads the lines, edits them in
// memory and writes them back, so an error before the write leaves the file as it was.
struct AliasOptions {
  std::string shown;
  std::vector<std::string> names;
};

Result<std::unique_ptr<Directory>> DataDirectory(Context& context, StatusCode onError) {
  return context.files().OpenDirectory(context.DataDir(), onError);
}

// Reads only aliases.txt; a data folder without one lists nothing.
int RunList(Context& context) {
  Result<std::unique_ptr<Directory>> dir = DataDirectory(context, StatusCode::kArchiveNotReadable);
  if (!dir.ok()) return Fail(dir.status());
  Result<std::vector<AliasLine>> lines = ReadAliases(**dir);
  if (!lines.ok()) return Fail(lines.status());
  std::cout << FormatAliases(*lines) << std::flush;
  return kExitOk;
}

// Changes aliases.txt under the data folder's lock, replacing it whole.
int RunChange(Context& context, const AliasOptions& options, bool add) {
  // Taken before the lines are read, so that no other holder of this lock can change the file
  // between the read and the write and have its change overwritten.
  Result<DataLock> lock = context.LockForWriting();
  if (!lock.ok()) return Fail(lock.status());
  Result<std::unique_ptr<Directory>> dir = DataDirectory(context, StatusCode::kArchiveNotWritable);
  if (!dir.ok()) return Fail(dir.status());
  Result<std::vector<AliasLine>> lines = ReadAliases(**dir);
  if (!lines.ok()) return Fail(lines.status());
  if (add) {
    const Status added = AddAliases(*lines, options.shown, options.names);
    if (!added.ok()) {
      std::cerr << "fragtally-cli: alias add: " << added.message() << '\n';
      return kExitUsage;
    }
  } else {
    // The first name not found ends the command before the write: removing a listed A and then an
    // unknown B keeps A in the file.
    for (const std::string& name : options.names) {
      if (!RemoveAlias(*lines, name)) {
        std::cerr << "fragtally-cli: alias remove: no line of aliases.txt holds \"" << name
                  << "\"\n";
        return kExitUsage;
      }
    }
  }
  const Status written = WriteAliases(**dir, *lines);
  if (!written.ok()) return Fail(written);
  return kExitOk;
}

}  // namespace

Command AddAliasCommand(CLI::App& app, Context& context) {
  // CLI11 writes into these fields when it parses, after this function has returned; the
  // callback's copy of the pointer keeps them alive.
  auto options = std::make_shared<AliasOptions>();
  CLI::App* sub = app.add_subcommand(
      "alias", "List, add or remove the names that are one player (aliases.txt in the data "
               "folder) in the leaderboard and the report.");
  // Zero is allowed so that a bare "alias" lists. At most one also keeps add and remove, which
  // both fill names, from mixing their arguments.
  sub->require_subcommand(0, 1);
  sub->add_subcommand("list", "Print aliases.txt's lines (the default)");
  CLI::App* add = sub->add_subcommand(
      "add", "Make the names one player, shown as NAME (added to NAME's line, or a new one)");
  add->add_option("NAME", options->shown, "The name the player is shown by")->required();
  add->add_option("ALIAS", options->names, "The player's other names")->required();
  CLI::App* remove = sub->add_subcommand(
      "remove", "Remove names from aliases.txt (a shown name takes its whole line)");
  remove->add_option("NAME", options->names, "The names to remove")->required();
  return {sub, [&context, options, add, remove] {
            if (add->parsed()) return RunChange(context, *options, true);
            if (remove->parsed()) return RunChange(context, *options, false);
            return RunList(context);
          }};
}

}  // namespace fragtally::cli
