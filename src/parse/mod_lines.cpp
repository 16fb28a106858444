#include "parse/mod_lines.h"

#include <charconv>
#include <cstdint>
#include <utility>

#include "parse/obituary.h"

namespace fragtally {
namespace {

// Excessive Plus: "^1[^7" H H "^1:^7" M M "^1]^7 ".
constexpr std::size_t kPlusClockSize = 20;
constexpr std::string_view kPlusNameEnd = "^7^s";
constexpr std::string_view kPlusCapture = " captured ^";  // then a colour character
constexpr std::string_view kPlusFlag = "^s's flag!";      // behind RED or BLUE

constexpr std::string_view kKill = "Kill: ";
// The catalogue's entries of the capture messages.
constexpr int kBlueCaptureEntry = kFirstCaptureEntry;     // " captured the BLUE flag!"
constexpr int kRedCaptureEntry = kFirstCaptureEntry + 1;  // " captured the RED flag!"
constexpr std::string_view kFlagCapture = "Flag_Capture: ";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether line ends with a killer message's suffix and a ".".
bool EndsWithSuffixAndDot(std::string_view line) {
  if (!line.ends_with('.')) return false;
  line.remove_suffix(1);
  for (int i = 0; i < kKillerEntries; ++i) {
    const std::string_view suffix = KillerMessages[static_cast<std::size_t>(2 * i + 1)];
    if (!suffix.empty() && line.ends_with(suffix)) return true;
  }
  return false;
}

// The capture line of Excessive Plus, "<name>^s captured ^<c>RED^s's flag!
// (<time>)", as the base game's; empty when line is none.
std::optional<std::string> PlusCapture(std::string_view line) {
  const std::size_t at = line.find(kPlusCapture);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view colour = line.substr(at + kPlusCapture.size());
  if (colour.empty()) return std::nullopt;
  colour.remove_prefix(1);  // the colour code's character
  // The base game's capture message of that flag.
  std::string_view message;
  for (const auto& [flag, entry] : {std::pair{std::string_view("RED"), kRedCaptureEntry},
                                    std::pair{std::string_view("BLUE"), kBlueCaptureEntry}}) {
    if (colour.starts_with(flag) && colour.substr(flag.size()).starts_with(kPlusFlag)) {
      message = KillerMessages[static_cast<std::size_t>(2 * entry)];
    }
  }
  if (message.empty()) return std::nullopt;
  std::string_view name = line.substr(0, at);
  if (name.ends_with("^s") || name.ends_with("^7")) name.remove_suffix(2);
  std::string base(name);
  base += "^7";
  base += message;
  return base;
}

// The clock of OSP and CPMA at the front of a server log's line: spaces,
// digits (the seconds), ".", one character and a space. Its size and the
// seconds; nothing where the line has no such clock.
struct SecondsClock {
  std::size_t size = 0;
  std::uint64_t seconds = 0;
};
std::optional<SecondsClock> ReadSecondsClock(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size() && line[at] == ' ') ++at;
  const std::size_t digits = at;
  while (at < line.size() && IsDigit(line[at])) ++at;
  if (at == digits || line.size() < at + 3 || line[at] != '.' || line[at + 2] != ' ') {
    return std::nullopt;
  }
  SecondsClock clock;
  const auto [end, error] = std::from_chars(line.data() + digits, line.data() + at, clock.seconds);
  if (error != std::errc() || end != line.data() + at) return std::nullopt;
  clock.size = at + 3;
  return clock;
}

// The base game's clock, "%3i:%i%i ".
void AppendMinutesClock(std::uint64_t seconds, std::string& out) {
  const std::string minutes = std::to_string(seconds / 60);
  if (minutes.size() < 3) out.append(3 - minutes.size(), ' ');
  out += minutes;
  out += ':';
  out += static_cast<char>('0' + seconds % 60 / 10);
  out += static_cast<char>('0' + seconds % 10);
  out += ' ';
}

// A Kill line's text without the number that OSP and CPMA write behind the
// means of death ("... by MOD_RAILGUN 3"); the size to keep, or the whole.
std::size_t KillWithoutNumber(std::string_view rest) {
  if (rest.empty() || !IsDigit(rest.back())) return rest.size();
  std::size_t at = rest.size();
  while (at > 0 && IsDigit(rest[at - 1])) --at;
  if (at == 0 || rest[at - 1] != ' ') return rest.size();
  const std::size_t number = at - 1;
  const std::size_t by = rest.rfind(" by ", number);
  if (by == std::string_view::npos || by + 4 >= number) return rest.size();
  // The means of death is one word.
  if (rest.substr(by + 4, number - by - 4).find(' ') != std::string_view::npos) return rest.size();
  return number;
}

}  // namespace

std::size_t MinutesClockSize(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size() && line[at] == ' ') ++at;
  const std::size_t digits = at;
  while (at < line.size() && IsDigit(line[at])) ++at;
  if (at == digits || line.size() < at + 4 || line[at] != ':' || !IsDigit(line[at + 1]) ||
      !IsDigit(line[at + 2]) || line[at + 3] != ' ') {
    return 0;
  }
  return at + 4;
}

bool IsExcessivePlusLine(std::string_view line) {
  return line.size() >= kPlusClockSize && line.starts_with("^1[^7") && IsDigit(line[5]) &&
         IsDigit(line[6]) && line.substr(7, 5) == "^1:^7" && IsDigit(line[12]) &&
         IsDigit(line[13]) && line.substr(14, 6) == "^1]^7 ";
}

std::string ExcessivePlusClientLine(std::string_view line) {
  if (!IsExcessivePlusLine(line)) return std::string(line);
  line.remove_prefix(kPlusClockSize);
  std::string base;
  base.reserve(line.size());
  for (std::size_t at = 0; at < line.size();) {
    if (line.compare(at, kPlusNameEnd.size(), kPlusNameEnd) == 0) {
      base += "^7";
      at += kPlusNameEnd.size();
    } else {
      base += line[at++];
    }
  }
  if (std::optional<std::string> capture = PlusCapture(base)) return std::move(*capture);
  // A kill: the "." behind the killer's "^7", or behind the message's end.
  if (base.ends_with("^7.") || EndsWithSuffixAndDot(base)) {
    base.pop_back();
    return base;
  }
  // A death: its message ends with "."; a taunt may follow.
  for (const std::string_view death : DeathMessages) {
    if (death.empty()) continue;
    const std::size_t at = base.find(death);
    if (at != std::string::npos) {
      base.resize(at + death.size());
      break;
    }
  }
  return base;
}

std::string_view ModClientPiece(std::string_view piece, std::string& out) {
  if (!IsExcessivePlusLine(piece)) return piece;
  out = ExcessivePlusClientLine(piece.substr(0, piece.size() - 1));
  out += piece.back();
  return out;
}

std::string_view BaseServerLine(std::string_view line,
                                std::span<const std::optional<std::string>> names,
                                std::string& out) {
  std::size_t clock = MinutesClockSize(line);
  std::optional<SecondsClock> seconds;
  if (clock == 0) {
    seconds = ReadSecondsClock(line);
    if (seconds) clock = seconds->size;
  }
  const std::string_view rest = line.substr(clock);
  std::size_t keep = rest.size();
  std::optional<std::string> capture;
  if (rest.starts_with(kKill)) {
    keep = KillWithoutNumber(rest);
  } else if (rest.starts_with(kFlagCapture)) {
    std::string_view text = rest.substr(kFlagCapture.size());
    std::size_t client = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), client);
    if (error == std::errc() && end != text.data() && client < names.size() && names[client]) {
      capture = "broadcast: print \"" + *names[client] + "^7" +
                std::string(KillerMessages[std::size_t{2} * kRedCaptureEntry]) + "\\n\"";
    }
  }
  if (!seconds && keep == rest.size() && !capture) return line;
  out.clear();
  if (seconds) {
    AppendMinutesClock(seconds->seconds, out);
  } else {
    out.append(line.substr(0, clock));
  }
  if (capture) {
    out += *capture;
  } else {
    out.append(rest.substr(0, keep));
  }
  return out;
}

}  // namespace fragtally
