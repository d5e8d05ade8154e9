#include "normalise/authors.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "dictionaries/dictionaries.h"
#include "normalise/credits.h"
#include "text/markup.h"
#include "sjis/literal.h"
#include "sjis/text.h"
#include "record/book_record.h"

namespace tarvo {

// The record's fields.
using columns::kAuthor1, columns::kAuthor1Kana, columns::kAuthor2, columns::kAuthor2Kana, columns::kOtherAuthors,
      columns::kAuthor1Note;

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// One credit item as the dictionary look-up sees it.
struct Item {
  std::string name;
  std::string bracket_reading;  // from "［...］" in the item
  std::string dictionary_reading;
  std::string dictionary_note;
};

// The name of an item without its role code. A reading in "［" "］" is taken out, and with it
// everything after the reading, a role label included. Both brackets are found on character
// boundaries, so a name is never cut inside a two-byte character.
Item ReadItem(std::string_view item) {
  Item credit;
  credit.name = CopyRange(item, 1);
  constexpr std::string_view kOpen = "［"_sj;
  const std::size_t open = FindChar(credit.name, kOpen);
  if (open != npos) {
    const std::string_view after = std::string_view(credit.name).substr(open + kOpen.size());
    credit.bracket_reading = std::string(after.substr(0, FindChar(after, "］"_sj)));
    credit.name.resize(open);
  }
  return credit;
}

// Takes name, reading and note from the first place where "|" + key form + "|" stands in the
// author dictionary, whatever its column. The entry is read up to the end of its own line, so a
// line that lacks its closing "|" gives its own columns and nothing of the next line. A name
// whose key form is empty (only marks, or no name at all) is not looked up: its key "||" would
// match any empty column of an unrelated entry.
void LookUpAuthor(const DictionaryFile& dictionary, Item& credit) {
  const std::string& text = dictionary.Text();
  if (text.empty()) return;
  const std::string form = ToDictionaryKey(credit.name);
  if (form.empty()) return;
  const std::string key = "|" + form + "|";
  const std::size_t at = dictionary.Find(key);
  if (at == npos) return;
  const std::size_t from = at + key.size();
  const std::string entry = CopyRange(text, from, FindBytes(text, kLineEnd, from) - from);
  credit.name = GetField(entry, "|", 1);
  credit.dictionary_reading = GetField(entry, "|", 2);
  credit.dictionary_note = GetField(entry, "|", 3);
}

// What Trim removes at the ends of OtherAuthors.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

bool AllBlank(std::string_view text) {
  for (char c : text) {
    if (!IsBlank(c)) return false;
  }
  return true;
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != npos; }

// Every substring of the text appended so far, answered in the time of the question's length: a
// suffix automaton. Texts are appended one after the other with a line feed between them, a byte
// no question holds.
class SubstringIndex {
 public:
  SubstringIndex() { Clear(); }

  void Clear() {
    states_.assign(1, State{0, kNone, kNone});
    edges_.clear();
    root_.fill(kNone);
    last_ = 0;
  }

  void Append(std::string_view bytes) {
    for (char c : bytes) Extend(static_cast<unsigned char>(c));
  }

  bool Contains(std::string_view text) const {
    std::int32_t state = 0;
    for (char c : text) {
      state = Next(state, static_cast<unsigned char>(c));
      if (state == kNone) return false;
    }
    return true;
  }

 private:
  static constexpr std::int32_t kNone = -1;
  struct State {
    std::int32_t length;  // of the longest text that ends in this state
    std::int32_t link;    // the state of its longest suffix that ends elsewhere too
    std::int32_t firstEdge;
  };
  struct Edge {
    std::int32_t target;
    std::int32_t next;
    unsigned char byte;
  };

  std::int32_t Next(std::int32_t state, unsigned char byte) const {
    if (state == 0) return root_[byte];
    for (std::int32_t e = states_[state].firstEdge; e != kNone; e = edges_[e].next) {
      if (edges_[e].byte == byte) return edges_[e].target;
    }
    return kNone;
  }

  void SetNext(std::int32_t state, unsigned char byte, std::int32_t target) {
    if (state == 0) {
      root_[byte] = target;
      return;
    }
    for (std::int32_t e = states_[state].firstEdge; e != kNone; e = edges_[e].next) {
      if (edges_[e].byte == byte) {
        edges_[e].target = target;
        return;
      }
    }
    edges_.push_back(Edge{target, states_[state].firstEdge, byte});
    states_[state].firstEdge = static_cast<std::int32_t>(edges_.size() - 1);
  }

  std::int32_t NewState(std::int32_t length, std::int32_t link) {
    states_.push_back(State{length, link, kNone});
    return static_cast<std::int32_t>(states_.size() - 1);
  }

  void Extend(unsigned char byte) {
    const std::int32_t cur = NewState(states_[last_].length + 1, kNone);
    std::int32_t p = last_;
    while (p != kNone && Next(p, byte) == kNone) {
      SetNext(p, byte, cur);
      p = states_[p].link;
    }
    if (p == kNone) {
      states_[cur].link = 0;
    } else {
      const std::int32_t q = Next(p, byte);
      if (states_[p].length + 1 == states_[q].length) {
        states_[cur].link = q;
      } else {
        const std::int32_t clone = NewState(states_[p].length + 1, states_[q].link);
        for (std::int32_t e = states_[q].firstEdge; e != kNone; e = edges_[e].next) {
          edges_.push_back(Edge{edges_[e].target, states_[clone].firstEdge, edges_[e].byte});
          states_[clone].firstEdge = static_cast<std::int32_t>(edges_.size() - 1);
        }
        while (p != kNone && Next(p, byte) == q) {
          SetNext(p, byte, clone);
          p = states_[p].link;
        }
        states_[q].link = clone;
        states_[cur].link = clone;
      }
    }
    last_ = cur;
  }

  std::vector<State> states_;
  std::vector<Edge> edges_;
  std::array<std::int32_t, 256> root_{};  // the first state has an edge for most bytes
  std::int32_t last_ = 0;
};

// The bytes of OtherAuthors that Trim keeps, however the call goes on: a call only appends, and
// its closing Trim removes nothing but the blank bytes before the first and after the last
// other byte.
std::size_t TrimmedSize(std::string_view text) {
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && IsBlank(text[b])) ++b;
  while (e > b && IsBlank(text[e - 1])) --e;
  return e - b;
}

}  // namespace

Credit ReadCredit(std::string_view text, const DictionaryFile& authorDictionary) {
  Item item = ReadItem(text);
  LookUpAuthor(authorDictionary, item);
  std::string& reading = item.dictionary_reading.empty() ? item.bracket_reading : item.dictionary_reading;
  return Credit{std::move(item.name), std::move(reading), std::move(item.dictionary_note), {}};
}

std::vector<Credit> ReadCredits(const CreditList& items, const DictionaryFile& authorDictionary) {
  std::vector<Credit> credits;
  credits.reserve(items.size());
  for (const std::string& text : items) credits.push_back(ReadCredit(text, authorDictionary));
  return credits;
}

// Containment in "Author1 CR LF Author2 CR LF OtherAuthors" for a name without line breaks is
// containment in one of the three, and in OtherAuthors in one of its lines. Author1 and Author2
// never change once set; of OtherAuthors everything from its first to its last byte above blank
// stays for good (later calls append after it, and Trim takes only blanks at the ends). That part
// is indexed as it grows; the blank edges, which the call's closing Trim may still take, are
// searched directly: a name that is not all blank can only overlap them next to the first or last
// other byte.
struct AuthorAssignment::Index {
  SubstringIndex firstTwo;  // Author1 and Author2 once set
  bool firstIndexed = false;
  bool secondIndexed = false;
  SubstringIndex rest;  // OtherAuthors from `head` on
  std::size_t restIndexed = 0;
  std::size_t head = npos;  // first and last byte of OtherAuthors above blank; npos: none
  std::size_t tail = npos;
  // The sizes the author fields had when this index last saw them.
  std::size_t size1 = npos, size2 = npos, sizeOthers = npos;
  bool inCall = false;  // between Start and Finish

  void Sync(const BookRecord& book) {
    if (book[kAuthor1].size() == size1 && book[kAuthor2].size() == size2 && book[kOtherAuthors].size() == sizeOthers) {
      return;
    }
    firstTwo.Clear();
    firstIndexed = secondIndexed = false;
    rest.Clear();
    restIndexed = 0;
    head = tail = npos;
    NoteAppended(book[kOtherAuthors], 0);
    Remember(book);
  }

  void Remember(const BookRecord& book) {
    size1 = book[kAuthor1].size();
    size2 = book[kAuthor2].size();
    sizeOthers = book[kOtherAuthors].size();
  }

  void NoteAppended(std::string_view others, std::size_t from) {
    std::size_t last = others.size();
    while (last > from && IsBlank(others[last - 1])) --last;
    if (last == from) return;
    tail = last - 1;
    if (head == npos) {
      head = from;
      while (IsBlank(others[head])) ++head;
    }
  }

  void Trim(std::string& others) {
    if (head == npos) {
      others.clear();
      return;
    }
    others.erase(tail + 1);
    others.erase(0, head);
    head = 0;
    tail = others.size() - 1;
  }

  std::size_t Kept(const BookRecord& book) const {
    return book[kAuthor1].size() + book[kAuthor2].size() + (head == npos ? 0 : tail + 1 - head);
  }

  // Brings the indexes up to the record; only while Kept is below the limit, which bounds them.
  void CatchUp(const BookRecord& book) {
    if (!firstIndexed && !book[kAuthor1].empty()) {
      firstTwo.Append(book[kAuthor1]);
      firstTwo.Append("\n");
      firstIndexed = true;
    }
    if (!secondIndexed && !book[kAuthor2].empty()) {
      firstTwo.Append(book[kAuthor2]);
      firstTwo.Append("\n");
      secondIndexed = true;
    }
    if (head != npos && head + restIndexed < tail + 1) {
      rest.Append(std::string_view(book[kOtherAuthors]).substr(head + restIndexed, tail + 1 - head - restIndexed));
      restIndexed = tail + 1 - head;
    }
  }

  bool Contains(const BookRecord& book, std::string_view name) {
    if (name.empty()) return false;  // a byte search for nothing finds nothing
    if (HasLineBreak(name)) {
      const std::string assigned = book[kAuthor1] + std::string(kLineEnd) + book[kAuthor2] + std::string(kLineEnd) +
                                   book[kOtherAuthors];
      return ContainsBytes(assigned, name);
    }
    CatchUp(book);
    if (firstTwo.Contains(name) || rest.Contains(name)) return true;
    const std::string_view text = book[kOtherAuthors];
    if (AllBlank(name)) {
      if (head == npos) return ContainsBytes(text, name);
      return ContainsBytes(text.substr(0, head), name) || ContainsBytes(text.substr(tail + 1), name);
    }
    if (head == npos) return false;
    const std::size_t n = name.size();
    const std::size_t before = head + 1 >= n ? head + 1 - n : 0;
    const std::size_t after = tail + 2 >= n ? tail + 2 - n : 0;
    return ContainsBytes(text.substr(before, head + n - 1 - before), name) ||
           ContainsBytes(text.substr(after, tail + n - after), name);
  }
};

AuthorAssignment::AuthorAssignment(BookRecord& book) : book_(book), index_(std::make_unique<Index>()) {}
AuthorAssignment::~AuthorAssignment() = default;

void AuthorAssignment::Assign(const std::vector<Credit>& credits, const AuthorSlots& slots) {
  Start();
  for (const Credit& credit : credits) {
    if (!Add(credit, slots)) break;
  }
  Finish();
}

void AuthorAssignment::Start() {
  index_->Sync(book_);
  index_->inCall = true;
}

bool AuthorAssignment::Add(const Credit& credit, const AuthorSlots& slots) {
  BookRecord& book = book_;
  Index& index = *index_;
  if (index.Kept(book) >= kAssignedNamesLimit) return false;
  // Names placed by earlier items, of this call too, count as assigned.
  if (index.Contains(book, credit.name)) return true;
  // A blank name adds nothing a reader of the fields sees as a name; it gets no role, which also
  // bounds Roles by the limit on the assigned names.
  const auto keepRole = [&book, &credit](int field, std::string name) {
    if (!AllBlank(name)) book.Roles.push_back(CreditRole{field, std::move(name), std::string(credit.role)});
  };
  if (slots.first && book[kAuthor1].empty()) {
    book[kAuthor1] = credit.name;
    book[kAuthor1Kana] = credit.reading;
    book[kAuthor1Note] = credit.note;
    keepRole(kAuthor1, credit.name);
  } else if (slots.second && book[kAuthor2].empty()) {
    book[kAuthor2] = credit.name;
    book[kAuthor2Kana] = credit.reading;
    keepRole(kAuthor2, credit.name);
  } else if (slots.others) {
    const std::size_t from = book[kOtherAuthors].size();
    book[kOtherAuthors].append(kLineEnd);
    book[kOtherAuthors].append(slots.otherPrefix);
    book[kOtherAuthors].append(credit.name);
    index.NoteAppended(book[kOtherAuthors], from);
    keepRole(kOtherAuthors, std::string(slots.otherPrefix) + credit.name);
  }
  return true;
}

void AuthorAssignment::Finish() {
  BookRecord& book = book_;
  index_->Trim(book[kOtherAuthors]);
  index_->Remember(book);
  index_->inCall = false;
}

bool AuthorAssignment::Full() const {
  const BookRecord& book = book_;
  return book[kAuthor1].size() + book[kAuthor2].size() + TrimmedSize(book[kOtherAuthors]) >= kAssignedNamesLimit;
}

bool AuthorAssignment::Holds(std::string_view name) {
  const BookRecord& book = book_;
  Index& index = *index_;
  if (!index.inCall) index.Sync(book);
  if (name.empty() || HasLineBreak(name) || index.Kept(book) >= kAssignedNamesLimit) return false;
  index.CatchUp(book);
  return index.firstTwo.Contains(name) || index.rest.Contains(name);
}

void AssignAuthors(const CreditList& credits, const DictionaryFile& authorDictionary, const AuthorSlots& slots,
                   BookRecord& book) {
  AuthorAssignment assignment(book);
  assignment.Assign(ReadCredits(credits, authorDictionary), slots);
}

}  // namespace tarvo
