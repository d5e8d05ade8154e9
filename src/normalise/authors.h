// Author assignment: credit items into the author fields of a book record, spelled as the host's
// author dictionary has them.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dictionaries/dictionaries.h"
#include "normalise/credits.h"
#include "record/book_record.h"

namespace tarvo {

// The first two distinct names go to Author1 / Author2 (with readings; Author1Note from the
// dictionary), every further distinct name becomes a line of OtherAuthors.
// Per item: a reading in "［］" is taken out of the name (with anything after it); a name the
// author dictionary lists under its key form takes the dictionary's name, reading and note; a
// name already contained in Author1, Author2 or OtherAuthors is skipped. The slots allow
// each destination; `otherPrefix` goes before each further credit. OtherAuthors ends trimmed.
// Each name placed that is not all blank adds its field and role to the record's Roles.
struct AuthorSlots {
  bool first = true;
  bool second = true;
  bool others = true;
  std::string_view otherPrefix;
};
// Once Author1, Author2 and OtherAuthors (without white space at its ends) hold
// kAssignedNamesLimit bytes together, further items are ignored.
void AssignAuthors(const CreditList& credits, const DictionaryFile& authorDictionary, const AuthorSlots& slots,
                   BookRecord& book);

// A page that credits more names than this is hostile or broken; the limit keeps the time and
// memory of assignment bounded (no real book comes near it).
inline constexpr std::size_t kAssignedNamesLimit = 64 * 1024;

// One credit item as assignment sees it: the name after the reading was taken out and the
// dictionary consulted, the reading to store with it, and the dictionary's note. `role` is the
// role word of the credit rule (ForEachAuthorCreditAndRole), which a placed name keeps in the
// record's Roles; ReadCredit leaves it empty.
struct Credit {
  std::string name;
  std::string reading;
  std::string note;
  std::string_view role;  // static storage: a word of the credit rules
};

// The credit of one credit item, and those of a list of them in their order (what AssignAuthors
// reads from its credits), looked up in the author dictionary.
Credit ReadCredit(std::string_view item, const DictionaryFile& authorDictionary);
std::vector<Credit> ReadCredits(const CreditList& items, const DictionaryFile& authorDictionary);

// Assignments into a book record that remember what they assigned, so that the containment test of
// each name costs time in the name's length, not in the length of everything assigned so far.
// While one lives, the author fields change only through it (it starts over when they were
// changed behind its back).
class AuthorAssignment {
 public:
  explicit AuthorAssignment(BookRecord& book);
  ~AuthorAssignment();
  AuthorAssignment(const AuthorAssignment&) = delete;
  AuthorAssignment& operator=(const AuthorAssignment&) = delete;

  // Exactly what AssignAuthors does with its credits, for the credits read from them.
  void Assign(const std::vector<Credit>& credits, const AuthorSlots& slots);

  // The same one credit at a time: Assign is Start, Add for each credit, Finish. Add is false
  // when the limit is reached; the credits after it are ignored.
  void Start();
  bool Add(const Credit& credit, const AuthorSlots& slots);
  void Finish();

  // True once the assigned names reach kAssignedNamesLimit: no later Assign changes anything.
  bool Full() const;

  // Only while not Full: true when `name` is contained in the assigned names for good (whatever
  // the closing Trim of a call takes), so that every later Add skips it.
  bool Holds(std::string_view name);

 private:
  struct Index;
  BookRecord& book_;
  std::unique_ptr<Index> index_;
};

}  // namespace tarvo
