#include "parse/roster.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace fragtally {

GameRoster& GameRoster::operator=(GameRoster&& other) noexcept {
  if (this != &other) {
    FreeRoster(root);
    root = other.root;
    other.root = nullptr;
  }
  return *this;
}

GameRoster::~GameRoster() { FreeRoster(root); }

namespace {

// Released records of one size, chained through their first bytes. Sanitizer
// builds allocate every record afresh, so that a use after release is caught.
// A thread's caches are plain data, which its records reach without a check
// of their initialisation; the first record kept registers the freeing of
// the thread's kept records at its end (CacheCloser).
class RecordCache {
 public:
  static constexpr std::size_t kMaxKept = 4096;

  void* Take(std::size_t size) {
    if (kRecycle && head_ != nullptr) {
      Node* const node = head_;
      head_ = node->next;
      --kept_;
      return node;
    }
    return Allocate(size);
  }

  // Out of line, so that taking a kept record saves no registers.
  [[gnu::noinline]] static void* Allocate(std::size_t size) { return ::operator new(size); }

  void Give(void* record) noexcept {
    if (kept_ < limit_) {  // limit_ is 0 until the thread's closer is registered
      head_ = new (record) Node{head_};
      ++kept_;
      return;
    }
    GiveSlow(record);
  }

  // Frees the kept records; none is kept afterwards.
  void Close() noexcept {
    closed_ = true;  // records released later are freed at once
    limit_ = 0;
    while (head_ != nullptr) {
      Node* const next = head_->next;
      ::operator delete(head_);
      head_ = next;
    }
    kept_ = 0;
  }

 private:
  struct Node {
    Node* next;
  };
  // A record given while none may be kept: kept once the thread's closer is
  // registered, unless the cache is full or closed.
  [[gnu::noinline]] void GiveSlow(void* record) noexcept;

#if defined(__SANITIZE_ADDRESS__)
  static constexpr bool kRecycle = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  static constexpr bool kRecycle = false;
#else
  static constexpr bool kRecycle = true;
#endif
#else
  static constexpr bool kRecycle = true;
#endif
  Node* head_ = nullptr;
  std::size_t kept_ = 0;
  std::size_t limit_ = 0;
  bool closed_ = false;
};

constinit thread_local RecordCache victimCache;
constinit thread_local RecordCache playerCache;

// Closes the thread's caches when the thread ends.
struct CacheCloser {
  CacheCloser() = default;
  CacheCloser(const CacheCloser&) = delete;
  CacheCloser& operator=(const CacheCloser&) = delete;
  ~CacheCloser() {
    victimCache.Close();
    playerCache.Close();
  }
};

void RecordCache::GiveSlow(void* record) noexcept {
  if (kRecycle && !closed_ && limit_ == 0) {
    // The first record this cache keeps: the closer is made (once per
    // thread), and the thread's end frees what the caches keep.
    thread_local CacheCloser closer;
    (void)closer;
    limit_ = kMaxKept;
  }
  if (kept_ < limit_) {
    Give(record);
    return;
  }
  ::operator delete(record);
}

}  // namespace

void* VictimRecord::operator new(std::size_t size) { return victimCache.Take(size); }
void VictimRecord::operator delete(void* record, std::size_t) noexcept { victimCache.Give(record); }
void* PlayerRecord::operator new(std::size_t size) { return playerCache.Take(size); }
void PlayerRecord::operator delete(void* record, std::size_t) noexcept { playerCache.Give(record); }

std::string_view FieldName(const char (&field)[kNameField]) {
  const void* nul = std::memchr(field, '\0', kMaxNameLength);
  const std::size_t length = nul == nullptr
                                 ? kMaxNameLength
                                 : static_cast<std::size_t>(static_cast<const char*>(nul) - field);
  return {field, length};
}

std::string_view StoredName(std::string_view name) {
  const auto nul = name.find('\0');
  if (nul != std::string_view::npos) name = name.substr(0, nul);
  return name.substr(0, std::min(name.size(), kMaxNameLength));
}

void SetFieldName(char (&field)[kNameField], std::string_view name) {
  const std::string_view stored = StoredName(name);
  std::memset(field, 0, kNameField);
  // An empty view may carry no pointer at all, which memcpy must not see.
  if (!stored.empty()) std::memcpy(field, stored.data(), stored.size());
}

int CompareNames(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  if (common > 0) {
    const int c = std::memcmp(a.data(), b.data(), common);  // memcmp compares as unsigned char
    if (c != 0) return c < 0 ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

void ClearTallies(KillTally& kills, SuicideTally& suicides) {
  kills.fill(0);
  suicides.fill(0);
}

void ClearKillTally(KillTally& kills) { kills.fill(0); }

namespace {

// Releases a tree or chain without recursion: a record with a left child is
// rotated right until the leftmost record is at the top, which is then freed.
template <typename Record, typename Release>
void FreeTree(Record*& root, Release&& release) {
  Record* at = root;
  while (at != nullptr) {
    if (at->left != nullptr) {
      Record* const l = at->left;
      at->left = l->right;
      l->right = at;
      at = l;
    } else {
      Record* const next = at->right;
      release(at);
      at = next;
    }
  }
  root = nullptr;
}

}  // namespace

void FreeVictims(VictimRecord*& root) {
  FreeTree(root, [](VictimRecord* v) { delete v; });
}

void FreeRoster(PlayerRecord*& root) {
  FreeTree(root, [](PlayerRecord* p) {
    FreeVictims(p->victims);
    delete p;
  });
}

}  // namespace fragtally
