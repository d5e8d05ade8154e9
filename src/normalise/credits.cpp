#include "normalise/credits.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>

#include "text/markup.h"
#include "sjis/literal.h"
#include "sjis/text.h"

namespace tarvo {

namespace {

// Ends every name in the working text; a yen sign of the page itself is made "\" first.
constexpr std::string_view kBoundary = "￥"_sj;

// One role rule: when `pattern` occurs in the segment (byte search), every occurrence of it
// (character search) becomes `replacement`, and the item takes `code` and `label`. Rows are
// grouped; the role code is set to the group's code before the group's first row is tried.
// `word` is the role as the page words it, for readers that want every role and not only the
// labelled ones the host's columns keep; empty for a plain author.
struct RoleRule {
  std::string_view pattern;
  std::string_view replacement;
  char group;
  char code;
  std::string_view label;
  std::string_view word;
};

// The first row whose pattern occurs decides, so the order settles overlapping words: the longer
// or more specific word always comes before the shorter one it contains. "￥" at either end of a
// pattern anchors it at the start or end of the name; the ASCII spaces come from "〔〕：　".
// Rows ending in "［" keep the bracket of a reading that follows the role word.
constexpr RoleRule kRoleRules[] = {
    {"著者"_sj, "", '1', '1', "", ""},
    {"編・著"_sj, "", '1', '9', "[編・著]"_sj, "編・著"_sj},
    {"編著"_sj, "", '1', '9', "[編著]"_sj, "編著"_sj},
    {"￥著 "_sj, "", '1', '1', "", ""},
    {"著￥"_sj, "", '1', '1', "", ""},
    {"著［"_sj, "［"_sj, '1', '1', "", ""},
    {"漫画"_sj, "", '1', '1', "", "漫画"_sj},
    {"￥画 "_sj, "", '1', '1', "", "画"_sj},
    {" 画￥"_sj, "", '1', '1', "", "画"_sj},
    {"イラスト/作画"_sj, "", '1', '2', "", "イラスト/作画"_sj},
    {"作画"_sj, "", '1', '1', "", "作画"_sj},
    {"小説"_sj, "", '1', '1', "", "小説"_sj},
    {"(文)"_sj, "", '1', '1', "", "文"_sj},
    {"(著)"_sj, "", '1', '1', "", ""},
    {"【著】"_sj, "", '1', '1', "", ""},
    {"画［"_sj, "［"_sj, '1', '1', "", "画"_sj},

    {"原作者"_sj, "", '2', '2', "", "原作者"_sj},
    {"原作"_sj, "", '2', '2', "", "原作"_sj},
    {"￥作 "_sj, "", '2', '2', "", "作"_sj},
    {" 作￥"_sj, "", '2', '2', "", "作"_sj},
    {"作［"_sj, "［"_sj, '2', '2', "", "作"_sj},
    {"イラスト"_sj, "", '2', '2', "", "イラスト"_sj},
    {"￥イ "_sj, "", '2', '2', "", "イ"_sj},
    {"イ［"_sj, "［"_sj, '2', '2', "", "イ"_sj},
    {"(画)"_sj, "", '2', '2', "", "画"_sj},
    {"(絵)"_sj, "", '2', '2', "", "絵"_sj},

    {"執筆"_sj, "", '3', '3', " [執筆]"_sj, "執筆"_sj},
    {"脚本"_sj, "", '3', '3', " [脚本]"_sj, "脚本"_sj},
    {"シナリオ"_sj, "", '3', '3', " [シナリオ]"_sj, "シナリオ"_sj},
    {"キャラクター原案"_sj, "", '3', '3', " [キャラクター原案]"_sj, "キャラクター原案"_sj},
    {"ストーリー原案"_sj, "", '3', '3', " [ストーリー原案]"_sj, "ストーリー原案"_sj},
    {"原案"_sj, "", '3', '3', " [原案]"_sj, "原案"_sj},
    {"￥案 "_sj, "", '3', '3', " [案]"_sj, "案"_sj},
    {"案［"_sj, "［"_sj, '3', '3', " [案]"_sj, "案"_sj},

    {"監修他"_sj, "", '4', '4', " [監修他]"_sj, "監修他"_sj},
    {"監修"_sj, "", '4', '4', " [監修]"_sj, "監修"_sj},
    {"監訳"_sj, "", '4', '4', " [監訳]"_sj, "監訳"_sj},

    {"翻訳"_sj, "", '5', '5', " [翻訳]"_sj, "翻訳"_sj},
    {"￥訳 "_sj, "", '5', '5', " [訳]"_sj, "訳"_sj},
    {"訳￥"_sj, "", '5', '5', " [訳]"_sj, "訳"_sj},
    {"(訳)"_sj, "", '5', '5', " [訳]"_sj, "訳"_sj},
    {"訳［"_sj, "［"_sj, '5', '5', " [訳]"_sj, "訳"_sj},

    {"解説"_sj, "", '9', '9', " [解説]"_sj, "解説"_sj},
    {"責任編集"_sj, "", '9', '9', " [責任編集]"_sj, "責任編集"_sj},
    {"構成・編集"_sj, "", '9', '9', " [構成・編集]"_sj, "構成・編集"_sj},
    {"￥編集 "_sj, "", '9', '9', " [編集]"_sj, "編集"_sj},
    {"編集￥"_sj, "", '9', '9', " [編集]"_sj, "編集"_sj},
    {"￥編 "_sj, "", '9', '9', " [編]"_sj, "編"_sj},
    {" 編￥"_sj, "", '9', '9', " [編]"_sj, "編"_sj},
    {"(編)"_sj, "", '9', '9', " [編]"_sj, "編"_sj},
    {" 編［"_sj, "", '9', '9', " [編]"_sj, "編"_sj},  // unlike the rows above, the bracket goes too
    {"その他"_sj, "", '9', '9', "その他"_sj, "その他"_sj},
};

static_assert(std::size(kRoleRules) <= 64);
// A label names the row's word, so the host's column and the role word never disagree. Compared
// byte by byte: string_view::find compares the literals' addresses, which a sanitizer build cannot
// evaluate at compile time.
constexpr bool Holds(std::string_view text, std::string_view part) {
  for (std::size_t at = 0; at + part.size() <= text.size(); ++at) {
    std::size_t k = 0;
    while (k < part.size() && text[at + k] == part[k]) ++k;
    if (k == part.size()) return true;
  }
  return false;
}
static_assert(std::all_of(std::begin(kRoleRules), std::end(kRoleRules),
                          [](const RoleRule& r) { return r.label.empty() || Holds(r.label, r.word); }));
static_assert(std::all_of(std::begin(kRoleRules), std::end(kRoleRules), [](const RoleRule& r) { return r.pattern.size() >= 2; }));

// For each byte value, the rules whose pattern has it at `at` (0 or 1): bit k for row k.
constexpr std::array<std::uint64_t, 256> MakeRuleBytes(std::size_t at) {
  std::array<std::uint64_t, 256> table{};
  for (std::size_t k = 0; k < std::size(kRoleRules); ++k) {
    table[static_cast<unsigned char>(kRoleRules[k].pattern[at])] |= std::uint64_t{1} << k;
  }
  return table;
}
constexpr std::array<std::uint64_t, 256> kRuleFirstBytes = MakeRuleBytes(0);
constexpr std::array<std::uint64_t, 256> kRuleSecondBytes = MakeRuleBytes(1);

// The rows whose pattern occurs in `segment` (byte search), found in one pass over it rather
// than a search per row: a segment can be a whole page long.
std::uint64_t RulesIn(std::string_view segment) {
  std::uint64_t found = 0;
  const char* s = segment.data();
  const std::size_t n = segment.size();
  for (std::size_t p = 0; p + 1 < n; ++p) {  // every pattern has two bytes or more
    for (std::uint64_t candidates = kRuleFirstBytes[static_cast<unsigned char>(s[p])] &
                                    kRuleSecondBytes[static_cast<unsigned char>(s[p + 1])] & ~found;
         candidates != 0; candidates &= candidates - 1) {
      const int k = std::countr_zero(candidates);
      const std::string_view pattern = kRoleRules[k].pattern;
      if (n - p >= pattern.size() && std::memcmp(s + p, pattern.data(), pattern.size()) == 0) {
        found |= std::uint64_t{1} << k;
      }
    }
  }
  return found;
}

// No rule fired.
constexpr char kUnknownRole = '0';

struct Role {
  char code = '1';
  std::string_view label;
  std::string_view word;  // empty when no rule fired
};

// Runs the rule chain on `segment` (a trimmed name between two boundary marks) in place.
Role ApplyRoleRules(std::string& segment) {
  Role role;
  char group = 0;
  const std::uint64_t found = RulesIn(segment);
  for (std::size_t k = 0; k < std::size(kRoleRules); ++k) {
    const RoleRule& rule = kRoleRules[k];
    if (rule.group != group) {
      group = rule.group;
      role.code = group;
    }
    if ((found & (std::uint64_t{1} << k)) == 0) continue;
    segment = ReplaceAll(segment, rule.pattern, rule.replacement);
    role.code = rule.code;
    role.label = rule.label;
    role.word = rule.word;
    return role;
  }
  role.code = kUnknownRole;
  return role;
}

// True when `text` ends in the character `suffix`: the match must begin on a character boundary,
// so "メE" (83 81 45) does not end in "・" (81 45).
bool EndsWithChar(std::string_view text, std::string_view suffix) {
  return EndsWith(text, suffix) && IsCharStart(text, text.size() - suffix.size());
}

// The name left in a segment once its role word has gone.
std::string CleanName(std::string_view segment) {
  std::string name = Trim(RemoveAll(RemoveAll(segment, kBoundary), "()"));
  constexpr std::string_view kDot = "・"_sj;
  if (StartsWith(name, kDot)) name = TrimLeft(std::string_view(name).substr(kDot.size()));
  if (EndsWithChar(name, kDot)) name = TrimRight(std::string_view(name).substr(0, name.size() - kDot.size()));
  return name;
}

// The credit line with its separators made boundary marks and its brackets, colons and wide
// spaces in the forms the rules test for.
std::string PrepareCredits(std::string_view text) {
  const Replacement separators[] = {{kBoundary, "\\"}, {"／"_sj, kBoundary}};
  std::string work = ReplaceEach(text, separators);
  work.append(kBoundary);
  static constexpr Replacement kForms[] = {
      {"（"_sj, "("}, {"）"_sj, ")"}, {"！"_sj, "!"}, {"〔"_sj, " "}, {"〕"_sj, " "}, {"："_sj, " "}, {"　"_sj, " "},
  };
  work = ReplaceEach(std::move(work), kForms);
  return StripTags(ToHalfAlnum(work));
}

}  // namespace

void ParseAuthorCredits(std::string_view text, CreditList& credits) {
  ForEachAuthorCredit(text, [&credits](std::string&& item) {
    credits.push_back(std::move(item));
    return true;
  });
}

void ForEachAuthorCredit(std::string_view text, const std::function<bool(std::string&&)>& take) {
  ForEachAuthorCreditAndRole(text, [&take](std::string&& item, std::string_view) { return take(std::move(item)); });
}

void ForEachAuthorCreditAndRole(std::string_view text,
                                const std::function<bool(std::string&&, std::string_view)>& take) {
  const std::string work = PrepareCredits(text);
  std::string_view rest = work;
  for (std::size_t mark = FindChar(rest, kBoundary); mark != npos; mark = FindChar(rest, kBoundary)) {
    std::string segment(kBoundary);
    segment.append(Trim(rest.substr(0, mark)));
    segment.append(kBoundary);
    rest = rest.substr(mark + kBoundary.size());

    const Role role = ApplyRoleRules(segment);
    const std::string name = CleanName(segment);
    if (name.empty() || name == "他"_sj || name == "ほか"_sj) continue;
    std::string item(1, role.code);
    item.append(name);
    item.append(role.label);
    if (!take(std::move(item), role.word)) return;
  }
}

}  // namespace tarvo
