/*
 * Stores each game's facts as a variable-length run of bytes in facts.dat and finds them through a
 * fixed-size record in facts.idx. AppendGameFacts and DecodeGameFacts mirror each other field by
 * field, so a change of layout has to be made in both. On the way in, FactsWriter gathers bytes
 * and records in memory and writes them in pieces; Begin comes first, then Add once per game in
 * archive order, then Finish, or Abandon to undo. On the way out, FactsReader goes from game
 * number to record to bytes, and checks bounds and checksum before decoding. CheckFacts and
 * MendFacts walk the records in order with the same test, RecordProblem, so that a repair replaces
 * just the records a check calls damaged.
 */
#include "files/facts_file.h"

#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace fragtally {
namespace {

constexpr StatusCode kNotReadable = StatusCode::kArchiveNotReadable;
constexpr StatusCode kNotWritable = StatusCode::kArchiveNotWritable;

// Stands for an absent team or bot. DecodeGameFacts tests for it before the range checks, which
// would otherwise reject it.
constexpr std::uint8_t kUnknownByte = 0xFF;

// Flags of a game's facts.
constexpr std::uint8_t kStoredAtKnown = 1;
constexpr std::uint8_t kGametypeKnown = 2;
// One flag covers both scores: AppendGameFacts sets it only when red and blue are both present, so
// a single known score reads back as unknown.
constexpr std::uint8_t kTeamScoreKnown = 4;
// Flags of a player's facts.
constexpr std::uint8_t kKeyKnown = 1;
constexpr std::uint8_t kScoreKnown = 2;
constexpr std::uint8_t kTeamKillsKnown = 4;

// Appends to bytes that others may precede.
class Writer {
 public:
  explicit Writer(std::vector<unsigned char>& bytes) : bytes_(bytes) {}
  void U8(std::uint8_t value) { bytes_.push_back(value); }
  // Least significant byte first, whatever the host's order: 0x01020304 is stored as 04 03 02 01.
  void U32(std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<unsigned char>(value >> (8 * i)));
  }
  void U64(std::uint64_t value) {
    for (int i = 0; i < 8; ++i) bytes_.push_back(static_cast<unsigned char>(value >> (8 * i)));
  }
  void I32(std::int32_t value) { U32(static_cast<std::uint32_t>(value)); }
  // The length goes before the characters, with no terminator, so a text of five characters takes
  // 4 + 5 = 9 bytes and may itself hold zero bytes.
  void Text(std::string_view text) {
    U32(static_cast<std::uint32_t>(text.size()));
    bytes_.insert(bytes_.end(), text.begin(), text.end());
  }

 private:
  std::vector<unsigned char>& bytes_;
};

// Failure sticks: after one read that does not fit, each later read gives zero or an empty text
// and moves nothing. A caller may therefore read a run of fields and test ok() once behind them,
// but must do so before trusting a value.
class Reader {
 public:
  Reader(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
  bool ok() const { return ok_; }
  bool atEnd() const { return at_ == size_; }
  std::uint8_t U8() { return Need(1) ? data_[at_++] : 0; }
  std::uint32_t U32() { return static_cast<std::uint32_t>(Little(4)); }
  std::uint64_t U64() { return Little(8); }
  std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
  std::string Text() {
    const std::uint32_t size = U32();
    // The length comes from the file, so it is held against the bytes left before a string of that
    // size is made.
    if (!Need(size)) return {};
    std::string text(reinterpret_cast<const char*>(data_ + at_), size);
    at_ += size;
    return text;
  }

 private:
  bool Need(std::size_t n) {
    // at_ stays at or below size_, so the subtraction cannot wrap, whereas at_ + n could for a
    // very large n.
    if (!ok_ || size_ - at_ < n) ok_ = false;
    return ok_;
  }
  std::uint64_t Little(int bytes) {
    if (!Need(static_cast<std::size_t>(bytes))) return 0;
    std::uint64_t value = 0;
    // The byte is widened before the shift; as a plain int it could not be shifted by up to 56
    // bits.
    for (int i = 0; i < bytes; ++i) value |= std::uint64_t{data_[at_++]} << (8 * i);
    return value;
  }

  const unsigned char* data_;
  std::size_t size_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

void PutU32(unsigned char* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}
void PutU64(unsigned char* at, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}
std::uint64_t GetLittle(const unsigned char* at, int bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= std::uint64_t{at[i]} << (8 * i);
  return value;
}

// Fields lie at 0, 8, 12 and 16 and end at 24, which is kFactsRecordSize. They are placed one by
// one so that neither struct padding nor the host's byte order reaches the file; GetRecord must
// use the same places.
void PutRecord(unsigned char* at, const FactsRecord& record) {
  PutU64(at, record.offset);
  PutU32(at + 8, record.length);
  PutU32(at + 12, record.checksum);
  PutU64(at + 16, record.gamePrint);
}

FactsRecord GetRecord(const unsigned char* at) {
  FactsRecord record;
  record.offset = GetLittle(at, 8);
  record.length = static_cast<std::uint32_t>(GetLittle(at + 8, 4));
  record.checksum = static_cast<std::uint32_t>(GetLittle(at + 12, 4));
  record.gamePrint = GetLittle(at + 16, 8);
  return record;
}

// The index counts from 0 while games count from 1: game 3 has index 2, and its record starts at
// 16 + 2 * 24 = 64.
std::uint64_t RecordOffset(std::uint64_t index) {
  return format::kFactsHeaderSize + index * format::kFactsRecordSize;
}

// The status code matters as much as the text: CheckFacts takes kArchiveDamaged as a finding to
// report and passes other codes on as errors.
Status Damaged(const std::string& what) {
  return Status::Error(StatusCode::kArchiveDamaged, std::string(kFactsIndexFile) + ": " + what +
                                                        "; fragtally-cli repair mends it");
}

// The number of records of an open facts.idx, after its header is checked.
Result<std::uint64_t> RecordsOf(File& index) {
  const Result<FileInfo> info = index.Info(kNotReadable);
  if (!info.ok()) return info.status();
  unsigned char header[format::kFactsHeaderSize];
  const Result<std::size_t> got = index.ReadAt(header, sizeof header, 0, kNotReadable);
  if (!got.ok()) return got.status();
  // A file shorter than the header fails here, which also keeps the subtraction in the return
  // below from wrapping.
  if (*got != sizeof header || std::memcmp(header, format::kFactsMagic, 8) != 0) {
    return Damaged("not a file of game facts");
  }
  if (GetLittle(header + 8, 4) != format::kFactsVersion) {
    return Damaged("a version this program does not read");
  }
  // The division drops a record cut short at the end: a file of 70 bytes has 54 behind the header,
  // which counts as 2 records.
  return (info->size - format::kFactsHeaderSize) / format::kFactsRecordSize;
}

Result<std::unique_ptr<File>> OpenOrCreate(Directory& directory, const char* name) {
  // facts.dat: a new file is empty, which is whole.
  if (directory.Exists(name)) return directory.Open(name, OpenMode::kReadWrite, kNotWritable);
  return directory.Open(name, OpenMode::kCreateNew, kNotWritable);
}

// The facts' bytes as facts.dat holds them, appended to bytes.
void AppendGameFacts(const GameFacts& facts, std::vector<unsigned char>& bytes) {
  Writer out(bytes);
  out.U8(format::kFactsEncoding);
  out.U8(static_cast<std::uint8_t>(facts.source));
  // Absent values are still written, as zero, so that the fields keep their places. The flag alone
  // tells a known zero from an unknown value.
  std::uint8_t flags = 0;
  if (facts.storedAt) flags |= kStoredAtKnown;
  if (facts.gametype) flags |= kGametypeKnown;
  if (facts.redScore && facts.blueScore) flags |= kTeamScoreKnown;
  out.U8(flags);
  out.U64(static_cast<std::uint64_t>(facts.storedAt.value_or(0)));
  out.I32(facts.gametype.value_or(0));
  out.I32(facts.redScore.value_or(0));
  out.I32(facts.blueScore.value_or(0));
  out.Text(facts.log);
  out.Text(facts.playedAt);
  out.Text(facts.map);
  out.Text(facts.hostname);
  out.Text(facts.exit);
  out.U32(static_cast<std::uint32_t>(facts.players.size()));
  // A player takes 1 + 1 + 1 + 4 + 4 bytes and then a key of at least its 4 length bytes, 15 in
  // all. DecodeGameFacts relies on that minimum, so a change here must be carried over there.
  for (const PlayerFacts& player : facts.players) {
    out.U8(player.team ? static_cast<std::uint8_t>(*player.team) : kUnknownByte);
    out.U8(player.bot ? static_cast<std::uint8_t>(*player.bot) : kUnknownByte);
    std::uint8_t known = 0;
    if (player.key) known |= kKeyKnown;
    if (player.score) known |= kScoreKnown;
    if (player.teamKills) known |= kTeamKillsKnown;
    out.U8(known);
    out.I32(player.score.value_or(0));
    out.I32(player.teamKills.value_or(0));
    out.Text(player.key.value_or(std::string()));
  }
}

}  // namespace

// Facts without texts or players still give 47 bytes here: 23 of fixed fields, five lengths of 4
// and a player count of 4. It is FactsWriter::Add that stores empty facts as no bytes.
std::vector<unsigned char> EncodeGameFacts(const GameFacts& facts) {
  std::vector<unsigned char> bytes;
  AppendGameFacts(facts, bytes);
  return bytes;
}

std::optional<GameFacts> DecodeGameFacts(const unsigned char* data, std::size_t size) {
  Reader in(data, size);
  // With no bytes at all U8 gives 0, which is not the encoding's number, so empty input ends here
  // too.
  if (in.U8() != format::kFactsEncoding) return std::nullopt;
  GameFacts facts;
  const std::uint8_t source = in.U8();
  // The range is checked before the cast, so that no GameSource outside the known ones gets out.
  if (source > static_cast<std::uint8_t>(GameSource::kServerLog)) return std::nullopt;
  facts.source = static_cast<GameSource>(source);
  const std::uint8_t flags = in.U8();
  // The values are read whether their flags are set or not, since the writer puts them there in
  // either case; skipping one would shift the rest.
  const auto storedAt = static_cast<std::int64_t>(in.U64());
  const std::int32_t gametype = in.I32();
  const std::int32_t red = in.I32();
  const std::int32_t blue = in.I32();
  if (flags & kStoredAtKnown) facts.storedAt = storedAt;
  if (flags & kGametypeKnown) facts.gametype = gametype;
  if (flags & kTeamScoreKnown) {
    facts.redScore = red;
    facts.blueScore = blue;
  }
  facts.log = in.Text();
  facts.playedAt = in.Text();
  facts.map = in.Text();
  facts.hostname = in.Text();
  facts.exit = in.Text();
  const std::uint32_t players = in.U32();
  // Each player takes at least 15 bytes: no count can ask for more than that.
  if (!in.ok() || players > size / 15) return std::nullopt;
  facts.players.reserve(players);
  for (std::uint32_t i = 0; i < players && in.ok(); ++i) {
    PlayerFacts player;
    const std::uint8_t team = in.U8();
    const std::uint8_t bot = in.U8();
    const std::uint8_t known = in.U8();
    const std::int32_t score = in.I32();
    const std::int32_t teamKills = in.I32();
    std::string key = in.Text();
    if (team != kUnknownByte) {
      if (team > static_cast<std::uint8_t>(Team::kSpectator)) return std::nullopt;
      player.team = static_cast<Team>(team);
    }
    if (bot != kUnknownByte) {
      if (bot > 1) return std::nullopt;
      player.bot = bot == 1;
    }
    // A key that is flagged but empty stays a known empty key, unlike a key that was absent.
    if (known & kKeyKnown) player.key = std::move(key);
    if (known & kScoreKnown) player.score = score;
    if (known & kTeamKillsKnown) player.teamKills = teamKills;
    facts.players.push_back(std::move(player));
  }
  // Bytes left over fail as well as missing ones, since either means the layout was not the one
  // read here.
  if (!in.ok() || !in.atEnd()) return std::nullopt;
  return facts;
}

// Zero bytes do not give 0 but the low half of the starting value. A record of empty facts from
// Add thus has a nonzero checksum and a padding record has 0; both read as empty, because length
// is tested first.
std::uint32_t FactsChecksum(const unsigned char* data, std::size_t size) {
  std::uint64_t hash = 14695981039346656037ull;
  for (std::size_t i = 0; i < size; ++i) {
    hash ^= data[i];
    hash *= 1099511628211ull;
  }
  return static_cast<std::uint32_t>(hash);
}

Result<FactsReader> FactsReader::Open(Directory& directory) {
  FactsReader reader;
  // The reader returned here has no open file and zero records, which makes Record answer nullopt
  // for any n without touching index_.
  if (!directory.Exists(kFactsIndexFile)) return reader;
  Result<std::unique_ptr<File>> index =
      directory.Open(kFactsIndexFile, OpenMode::kRead, kNotReadable);
  if (!index.ok()) return index.status();
  const Result<std::uint64_t> records = RecordsOf(**index);
  if (!records.ok()) return records.status();
  reader.index_ = std::move(*index);
  reader.records_ = *records;
  // A missing facts.dat is no error yet: data_ stays null, and Read complains only when a record
  // that applies to the game has bytes there.
  if (directory.Exists(kFactsDataFile)) {
    Result<std::unique_ptr<File>> data =
        directory.Open(kFactsDataFile, OpenMode::kRead, kNotReadable);
    if (!data.ok()) return data.status();
    const Result<FileInfo> info = (*data)->Info(kNotReadable);
    if (!info.ok()) return info.status();
    reader.data_ = std::move(*data);
    // The size is taken once at opening; later bounds checks go by it, not by the file's size at
    // that moment.
    reader.dataSize_ = info->size;
  }
  return reader;
}

Result<std::optional<FactsRecord>> FactsReader::Record(std::int32_t n) {
  // The bound also guards index_, which is null when records_ is 0.
  if (n < 1 || static_cast<std::uint64_t>(n) > records_) return std::optional<FactsRecord>();
  unsigned char bytes[format::kFactsRecordSize];
  const Result<std::size_t> got = index_->ReadAt(
      bytes, sizeof bytes, RecordOffset(static_cast<std::uint64_t>(n) - 1), kNotReadable);
  if (!got.ok()) return got.status();
  // A short read means the file has shrunk since it was opened, and counts as no record.
  if (*got != sizeof bytes) return std::optional<FactsRecord>();
  return std::optional<FactsRecord>(GetRecord(bytes));
}

Result<GameFacts> FactsReader::Read(std::int32_t n, std::uint64_t gamePrint) {
  const Result<std::optional<FactsRecord>> record = Record(n);
  if (!record.ok()) return record.status();
  // Length is tested before the print, so padding records, whose print is 0, read as empty facts
  // for any game.
  if (!record->has_value() || (*record)->length == 0) return GameFacts{};
  const FactsRecord& at = **record;
  if (gamePrint != 0 && at.gamePrint != gamePrint) return GameFacts{};
  const std::string where = "the facts of game " + std::to_string(n);
  // Subtracting avoids the overflow that offset + length could have with a damaged record. With
  // 100 bytes in the file, offset 90 and length 20, only 10 are left and the record is refused.
  if (!data_ || at.offset > dataSize_ || dataSize_ - at.offset < at.length) {
    return Status::Error(kNotReadable, std::string(kFactsDataFile) + " does not hold " + where +
                                           "; fragtally-cli repair mends it");
  }
  // The length has passed the bounds check by now, so a damaged one cannot ask for more memory
  // than facts.dat has bytes.
  std::vector<unsigned char> bytes(at.length);
  const Result<std::size_t> got =
      data_->ReadAt(bytes.data(), bytes.size(), at.offset, kNotReadable);
  if (!got.ok()) return got.status();
  std::optional<GameFacts> facts;
  // The checksum comes before decoding, so altered bytes that still happen to have a valid layout
  // are caught as well.
  if (*got == bytes.size() && FactsChecksum(bytes.data(), bytes.size()) == at.checksum) {
    facts = DecodeGameFacts(bytes.data(), bytes.size());
  }
  if (!facts) {
    return Status::Error(kNotReadable, std::string(kFactsDataFile) + ": " + where +
                                           " are damaged; fragtally-cli repair mends it");
  }
  return std::move(*facts);
}

namespace {
// The pieces in which the facts go to their files.
constexpr std::size_t kFactsPiece = 256 * 1024;
// A threshold rather than a limit, as Add tests it after appending. At 24 bytes a record, the
// 2731st brings the buffer to 65544 bytes and sets off the write.
constexpr std::size_t kRecordsPiece = 64 * 1024;
}  // namespace

// committed must not be negative, as Open converts it to an unsigned number.
Result<FactsWriter> FactsWriter::Begin(Directory& directory, std::int32_t committed) {
  FactsWriter writer;
  writer.directory_ = &directory;
  const auto sizeOf = [&directory](const char* name) -> std::optional<std::uint64_t> {
    if (!directory.Exists(name)) return std::nullopt;
    const Result<FileInfo> found = directory.InfoOf(name, kNotWritable);
    return found.ok() ? std::optional<std::uint64_t>(found->size) : std::nullopt;
  };
  // Existence and sizes are noted before Open, which may create both files; taken afterwards, they
  // would keep Abandon from telling what to remove.
  writer.indexExisted_ = directory.Exists(kFactsIndexFile);
  writer.dataExisted_ = directory.Exists(kFactsDataFile);
  writer.indexBefore_ = sizeOf(kFactsIndexFile);
  writer.dataBefore_ = sizeOf(kFactsDataFile);
  Status status = writer.Open(committed);
  if (!status.ok()) {
    // What it made goes again.
    writer.Abandon();
    return status;
  }
  return writer;
}

Status FactsWriter::Open(std::int32_t committed) {
  Directory& directory = *directory_;
  // A new facts.idx appears with its whole header or not at all, so that an
  // append cut short never leaves a file that reads as damaged.
  if (!directory.Exists(kFactsIndexFile)) {
    // Filled with zeros, so the four bytes behind the magic and the version are zero.
    std::string header(format::kFactsHeaderSize, '\0');
    std::memcpy(header.data(), format::kFactsMagic, sizeof format::kFactsMagic);
    PutU32(reinterpret_cast<unsigned char*>(header.data()) + 8, format::kFactsVersion);
    Status made =
        ReplaceFileAtomically(directory, kFactsIndexFile, header, kNotWritable, kFactsIndexFile);
    if (!made.ok()) return made;
  }
  Result<std::unique_ptr<File>> index =
      directory.Open(kFactsIndexFile, OpenMode::kReadWrite, kNotWritable);
  if (!index.ok()) return index.status();
  index_ = std::move(*index);
  Result<std::unique_ptr<File>> data = OpenOrCreate(directory, kFactsDataFile);
  if (!data.ok()) return data.status();
  data_ = std::move(*data);
  Result<std::uint64_t> records = RecordsOf(*index_);
  if (!records.ok()) return records.status();
  // With 12 records and 10 committed games, 10 are kept and the next game overwrites record 11.
  // With 7 records, 7 are kept and the loop below adds three empty ones.
  const auto kept = std::min<std::uint64_t>(*records, static_cast<std::uint64_t>(committed));

  // The new bytes go right behind those of the last counted game's record.
  if (kept > 0) {
    unsigned char bytes[format::kFactsRecordSize];
    // Reading the last kept record is enough to find the end of the data, because records never go
    // back in facts.dat.
    const Result<std::size_t> got =
        index_->ReadAt(bytes, sizeof bytes, RecordOffset(kept - 1), kNotWritable);
    if (!got.ok()) return got.status();
    if (*got != sizeof bytes) return Status::Error(kNotWritable, "facts.idx shrank");
    const FactsRecord last = GetRecord(bytes);
    dataEnd_ = last.offset + last.length;
  }
  bytesAt_ = dataEnd_;
  recordsAt_ = RecordOffset(kept);
  for (std::uint64_t game = kept; game < static_cast<std::uint64_t>(committed); ++game) {
    const std::size_t at = records_.size();
    records_.resize(at + format::kFactsRecordSize);
    // An empty record still carries the current end as its offset, so that a later append that
    // finds it last starts at the right place.
    PutRecord(records_.data() + at, FactsRecord{dataEnd_, 0, 0, 0});
  }
  return Status::Ok();
}

FactsWriter::FactsWriter(FactsWriter&&) noexcept = default;
FactsWriter& FactsWriter::operator=(FactsWriter&&) noexcept = default;
// Whatever is still in the buffers is dropped, not written, so a writer let go without Finish
// leaves its last games unstored.
FactsWriter::~FactsWriter() = default;

Status FactsWriter::Add(const GameFacts& facts, std::uint64_t gamePrint) {
  // The first failure is kept and returned from then on, so nothing is written behind a gap.
  if (!failed_.ok()) return failed_;
  // Encoded straight behind the bytes still in memory.
  const std::size_t start = bytes_.size();
  if (!facts.empty()) AppendGameFacts(facts, bytes_);
  const std::size_t length = bytes_.size() - start;
  // The offset is a place in facts.dat, while start is a place in the buffer. If the data ends at
  // 1000, games of 200 and 300 bytes get offsets 1000 and 1200, and dataEnd_ becomes 1500.
  const FactsRecord record{dataEnd_, static_cast<std::uint32_t>(length),
                           FactsChecksum(bytes_.data() + start, length), gamePrint};
  dataEnd_ += length;
  const std::size_t at = records_.size();
  records_.resize(at + format::kFactsRecordSize);
  PutRecord(records_.data() + at, record);
  if (bytes_.size() >= kFactsPiece) failed_ = WriteBytes();
  // The two buffers fill at their own pace, so records may be written while their bytes still wait
  // in memory. Finish sets the order that matters before the game count is raised.
  if (failed_.ok() && records_.size() >= kRecordsPiece) failed_ = WriteRecords();
  return failed_;
}

Status FactsWriter::WriteBytes() {
  if (bytes_.empty()) return Status::Ok();
  Status status = data_->WriteAt(bytes_.data(), bytes_.size(), bytesAt_, kNotWritable);
  // The position moves on and the buffer is emptied even when the write failed. That is sound only
  // because the callers put the status in failed_, after which Add and Finish write no more.
  bytesAt_ += bytes_.size();
  bytes_.clear();
  return status;
}

Status FactsWriter::WriteRecords() {
  if (records_.empty()) return Status::Ok();
  Status status = index_->WriteAt(records_.data(), records_.size(), recordsAt_, kNotWritable);
  recordsAt_ += records_.size();
  records_.clear();
  return status;
}

Status FactsWriter::Finish() {
  if (!failed_.ok()) return failed_;
  // The bytes reach the disk before the records that point at them.
  failed_ = WriteBytes();
  // After WriteBytes the written data ends at dataEnd_, so this removes just the leftovers of an
  // earlier append whose games were not counted.
  if (failed_.ok()) failed_ = data_->Truncate(dataEnd_, kNotWritable);
  if (failed_.ok()) failed_ = data_->Sync(kNotWritable);
  if (failed_.ok()) failed_ = WriteRecords();
  // recordsAt_ is now right behind the last new record; without the cut, older uncounted records
  // could remain and be taken for those of later games.
  if (failed_.ok()) failed_ = index_->Truncate(recordsAt_, kNotWritable);
  if (failed_.ok()) failed_ = index_->Sync(kNotWritable);
  if (!failed_.ok()) return failed_;
  directory_->Sync();
  return Status::Ok();
}

// Also works after Finish, which leaves directory_ set. Sizes are put back but not contents:
// uncounted records or bytes that were overwritten do not return.
void FactsWriter::Abandon() {
  // directory_ is cleared at the end, so a second call does nothing.
  if (directory_ == nullptr) return;
  bytes_.clear();
  records_.clear();
  // Closed first: Windows refuses to remove a file this process holds open.
  index_.reset();
  data_.reset();
  const auto restore = [this](const char* name, bool existed, std::optional<std::uint64_t> size) {
    if (!existed) {
      static_cast<void>(directory_->Remove(name, kNotWritable));
      return;
    }
    // A file whose size could not be read is left as it stands.
    if (!size) return;
    Result<std::unique_ptr<File>> opened =
        directory_->Open(name, OpenMode::kReadWrite, kNotWritable);
    if (opened.ok()) static_cast<void>((*opened)->Truncate(*size, kNotWritable));
  };
  // The index goes first, so that the new records are gone before the bytes they point at.
  restore(kFactsIndexFile, indexExisted_, indexBefore_);
  restore(kFactsDataFile, dataExisted_, dataBefore_);
  directory_ = nullptr;
}

namespace {

// Why the record of a game cannot be used; empty when it can. previousEnd:
// where the record before it ends in facts.dat (records never go back).
std::string RecordProblem(FactsReader& reader, std::int32_t n, const FactsRecord& record,
                          std::uint64_t previousEnd, const GameOfFacts& game) {
  // Applied to empty records too, since their offsets are part of the same chain. After an end of
  // 500, an offset of 480 is a problem, while 520 only leaves a gap.
  if (record.offset < previousEnd) return "its bytes overlap those of the game before";
  if (record.length == 0) return {};
  if (record.offset > reader.dataSize() || reader.dataSize() - record.offset < record.length) {
    return std::string("its bytes lie past the end of ") + kFactsDataFile;
  }
  // Facts of another game (games.dat changed from outside) are not damage:
  // readers pass them over, and they stay as they are.
  if (record.gamePrint != game.gamePrint) return {};
  // The print was compared just above, so 0 tells Read not to check it again.
  const Result<GameFacts> facts = reader.Read(n, 0);
  if (!facts.ok()) return "its bytes do not read (checksum or layout)";
  // Facts that name no players pass whatever the game's count is.
  if (!facts->players.empty() && facts->players.size() != static_cast<std::size_t>(game.players)) {
    return "they name " + std::to_string(facts->players.size()) + " players, the game has " +
           std::to_string(game.players);
  }
  return {};
}

}  // namespace

Result<FactsCheck> CheckFacts(Directory& directory, const std::vector<GameOfFacts>& games) {
  FactsCheck check;
  check.indexExists = directory.Exists(kFactsIndexFile);
  if (!check.indexExists) {
    check.gamesWithout = static_cast<std::int32_t>(games.size());
    return check;
  }
  Result<FactsReader> reader = FactsReader::Open(directory);
  if (!reader.ok()) {
    // Only a bad header becomes a finding; a file that could not be read is an error of the check
    // itself.
    if (reader.status().code() != StatusCode::kArchiveDamaged) return reader.status();
    check.indexDamaged = true;
    return check;
  }
  check.records = reader->records();
  std::uint64_t previousEnd = 0;
  for (std::size_t i = 0; i < games.size(); ++i) {
    const auto n = static_cast<std::int32_t>(i + 1);
    const Result<std::optional<FactsRecord>> record = reader->Record(n);
    if (!record.ok()) return record.status();
    if (!record->has_value()) {
      // The first missing record ends the walk, since none can follow it: with 10 games and 7
      // records, i is 7 and 3 games are without.
      check.gamesWithout = static_cast<std::int32_t>(games.size() - i);
      break;
    }
    std::string problem = RecordProblem(*reader, n, **record, previousEnd, games[i]);
    // RecordProblem lets facts of another game through as no damage, so they are picked out here.
    if (problem.empty() && (*record)->length > 0 && (*record)->gamePrint != games[i].gamePrint) {
      check.otherGames.push_back(n);
    }
    if (problem.empty()) {
      // Only a usable record moves the end forward. A damaged one with a far too large offset
      // would otherwise make the sound records behind it look overlapping.
      previousEnd = (*record)->offset + (*record)->length;
    } else {
      check.damaged.emplace_back(n, std::move(problem));
    }
  }
  return check;
}

Status MendFacts(Directory& directory, const std::vector<GameOfFacts>& games) {
  if (!directory.Exists(kFactsIndexFile)) return Status::Ok();
  std::vector<FactsRecord> records;
  bool changed = false;
  {
    // The reader is closed before facts.idx is replaced: Windows refuses to
    // replace a file this process holds open.
    Result<FactsReader> reader = FactsReader::Open(directory);
    changed = !reader.ok();
    if (reader.ok()) {
      // Records past the games force a rewrite; fewer records than games do not, as games without
      // one already read as empty facts.
      changed = reader->records() > games.size();
      std::uint64_t previousEnd = 0;
      for (std::size_t i = 0; i < games.size(); ++i) {
        const auto n = static_cast<std::int32_t>(i + 1);
        const Result<std::optional<FactsRecord>> record = reader->Record(n);
        if (!record.ok()) return record.status();
        if (!record->has_value()) break;
        if (RecordProblem(*reader, n, **record, previousEnd, games[i]).empty()) {
          records.push_back(**record);
        } else {
          // Placed at the end of the record before it, the empty record keeps offsets from going
          // back and leaves previousEnd where it was, as in CheckFacts.
          records.push_back(FactsRecord{previousEnd, 0, 0, 0});
          changed = true;
        }
        previousEnd = records.back().offset + records.back().length;
      }
    }
  }
  if (!changed) return Status::Ok();
  // Sized for the header and the kept records, so two records give 16 + 2 * 24 = 64 bytes; the
  // zero fill also sets the header's last four bytes.
  std::string bytes(format::kFactsHeaderSize + records.size() * format::kFactsRecordSize, '\0');
  auto* at = reinterpret_cast<unsigned char*>(bytes.data());
  std::memcpy(at, format::kFactsMagic, sizeof format::kFactsMagic);
  PutU32(at + 8, format::kFactsVersion);
  for (std::size_t i = 0; i < records.size(); ++i) {
    PutRecord(at + RecordOffset(i), records[i]);
  }
  return ReplaceFileAtomically(directory, kFactsIndexFile, bytes, kNotWritable, kFactsIndexFile);
}

}  // namespace fragtally
