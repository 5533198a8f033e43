// SPDX-License-Identifier: GPL-2.0-or-later
// Build-time generator of the game's text tables (src/game/catalogue_tables.h) from the gettext
// catalogues: the template po/trajekton.pot names every entry, and each po/LANG.po is one
// language's catalogue. It fails, naming the file and the entry, on an entry that is missing,
// untranslated, fuzzy, out of step with the template or not in it, on a character the KEYBCS2
// code page cannot show, and on a text that does not fit its place on the screen (see
// src/game/text_places.h). Entries without a msgctxt are the desktop entry's and the AppStream
// metadata's (msgfmt merges those); they must be there and translated too. Entries whose msgctxt
// begins with page. are the browser page's own words (its buttons, help and notices), written as
// one JavaScript object a language for the page's script; the page has nothing to fall back on,
// so each must be there, not blank, and keep the $ its msgid has.
//
// Usage: gen_catalogue <po dir> <output .cpp> <output desktop actions> <output page words .js>
//   The desktop actions are one [Desktop Action lang-LANG] group a language, named in it. The
//   page's words are {"cs": {"angle": "úhel", "menu": {"z": "začít", ...}, ...}, ...}: a context
//   page.menu.z is the key z of the language's object menu.

#include <gettext-po.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/online_words.h"
#include "game/text_places.h"
#include "game/texts.h"
#include "platform/kamenicky_table.h"
#include "text_fit.h"

namespace {

constexpr const char* kTemplateName = "trajekton.pot";
// The entry that names a language's action in the desktop entry, in that language.
constexpr std::string_view kPlayInContext = "desktop.play-in-language";
// The contexts of the page's words begin so.
constexpr std::string_view kPagePrefix = "page.";

bool IsPageWord(const std::string& context) {
  return context.starts_with(kPagePrefix) && context.size() > kPagePrefix.size();
}
// Online play's words (net/online_words.h): UTF-8, with {1}, {2}... for what goes in.
constexpr std::string_view kOnlinePrefix = "online.";

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "gen_catalogue: %s\n", message.c_str());
  std::exit(1);
}

std::vector<std::string> problems;

void Problem(const std::string& where, const std::string& what) {
  problems.push_back(where + ": " + what);
}

struct Entry {
  std::string context;  // empty: desktop or AppStream metadata
  std::string msgid;
  std::string msgstr;
  bool fuzzy = false;
  bool plural = false;
};

struct Catalogue {
  std::string language;  // the header's Language field
  std::vector<Entry> entries;
};

// libgettextpo reports what it cannot read through these; the file then counts as failed.
int readErrors = 0;

void OnXerror(int severity, po_message_t, const char* filename, size_t lineno, size_t, int,
              const char* text) {
  std::string where = filename ? filename : "gen_catalogue";
  if (filename && lineno != static_cast<size_t>(-1)) where += ":" + std::to_string(lineno);
  std::fprintf(stderr, "%s: %s\n", where.c_str(), text);
  if (severity != PO_SEVERITY_WARNING) ++readErrors;
  if (severity == PO_SEVERITY_FATAL_ERROR) std::exit(1);
}

void OnXerror2(int severity, po_message_t m1, const char* f1, size_t l1, size_t c1, int ml1,
               const char* t1, po_message_t, const char* f2, size_t l2, size_t c2, int ml2,
               const char* t2) {
  OnXerror(PO_SEVERITY_WARNING, m1, f1, l1, c1, ml1, t1);
  OnXerror(severity, nullptr, f2, l2, c2, ml2, t2);
}

const po_xerror_handler kHandler = {OnXerror, OnXerror2};

std::optional<Catalogue> Read(const std::filesystem::path& path) {
  const int errorsBefore = readErrors;
  po_file_t file = po_file_read(path.c_str(), &kHandler);
  if (!file || readErrors != errorsBefore) {
    if (file) po_file_free(file);
    Problem(path, "cannot be read as a PO file");
    return std::nullopt;
  }
  Catalogue catalogue;
  if (const char* header = po_file_domain_header(file, nullptr)) {
    if (char* language = po_header_field(header, "Language")) {
      catalogue.language = language;
      std::free(language);
    }
  }
  po_message_iterator_t it = po_message_iterator(file, nullptr);
  while (po_message_t m = po_next_message(it)) {
    if (po_message_is_obsolete(m) || *po_message_msgid(m) == '\0') continue;  // header
    Entry e;
    const char* context = po_message_msgctxt(m);
    e.context = context ? context : "";
    e.msgid = po_message_msgid(m);
    e.msgstr = po_message_msgstr(m);
    e.fuzzy = po_message_is_fuzzy(m);
    e.plural = po_message_msgid_plural(m) != nullptr;
    catalogue.entries.push_back(e);
  }
  po_message_iterator_free(it);
  po_file_free(file);
  return catalogue;
}

std::string Named(const Entry& e) {
  return e.context.empty() ? "\"" + e.msgid + "\"" : e.context;
}

// UTF-8 to KEYBCS2, or the problem with it.
std::optional<std::string> ToKeybcs2(const std::string& utf8, std::string& problem) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    int extra = -1;
    if (lead < 0x80) {
      extra = 0;
    } else if (lead >= 0xC2 && lead < 0xE0) {
      extra = 1;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      extra = 2;
    } else if (lead >= 0xF0 && lead < 0xF5) {
      extra = 3;
    }
    if (extra < 0 || i + static_cast<size_t>(extra) >= utf8.size()) {
      problem = "is not valid UTF-8";
      return std::nullopt;
    }
    char32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) {
        problem = "is not valid UTF-8";
        return std::nullopt;
      }
      cp = (cp << 6) | (next & 0x3F);
    }
    const std::string character = utf8.substr(i, static_cast<size_t>(extra) + 1);
    i += static_cast<size_t>(extra) + 1;
    int byte = -1;
    if (cp >= 0x20 && cp < 0x7F) byte = static_cast<int>(cp);
    for (int b = 0x80; b < 0x100 && byte < 0; ++b)
      if (kKeybcs2ToUnicode[b] == cp) byte = b;
    if (byte < 0) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
      problem = std::string("has ") + code +
                (cp < 0x20 ? " (a control character)" : " \"" + character + "\"") +
                ", which the KEYBCS2 code page cannot show";
      return std::nullopt;
    }
    out += static_cast<char>(byte);
  }
  return out;
}

bool IsLanguageCode(const std::string& code) {
  return code.size() >= 2 && code.size() <= 3 &&
         std::all_of(code.begin(), code.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

std::optional<size_t> PlaceNamed(const std::string& context) {
  for (size_t i = 0; i < kTextCount; ++i)
    if (kTextPlaces[i].name == context) return i;
  return std::nullopt;
}

// The template's entries: every place once, and the metadata.
std::vector<Entry> CheckTemplate(const std::filesystem::path& path, const Catalogue& pot) {
  std::array<int, kTextCount> seen = {};
  std::set<std::pair<std::string, std::string>> keys;
  std::set<std::string> pageWords;
  bool playIn = false;
  for (const Entry& e : pot.entries) {
    if (!keys.insert({e.context, e.msgid}).second) Problem(path, Named(e) + " is there twice");
    if (e.plural) Problem(path, Named(e) + " has plural forms, which the game has no use for");
    if (e.context == kPlayInContext) {
      playIn = true;
    } else if (e.context.starts_with(kOnlinePrefix)) {
      const size_t word = static_cast<size_t>(
          std::find(kWordContexts.begin(), kWordContexts.end(), e.context) - kWordContexts.begin());
      if (word == kWordCount)
        Problem(path, e.context + " is none of online play's words (src/app/online_words.h)");
      else if (kWordsInEnglish[word] != e.msgid)
        Problem(path, e.context + ": its msgid is not \"" + std::string(kWordsInEnglish[word]) +
                          "\" as src/app/online_words.h says");
    } else if (const auto place = PlaceNamed(e.context)) {
      ++seen[*place];
    } else if (IsPageWord(e.context)) {
      const std::string key = e.context.substr(kPagePrefix.size());
      if (key.front() == '.' || key.back() == '.' || key.find("..") != std::string::npos)
        Problem(path, e.context + " is no name of a page word (page.NAME or page.GROUP.NAME)");
      pageWords.insert(e.context);
    } else if (!e.context.empty()) {
      Problem(path, e.context + " is no text of the game (src/game/text_places.h)");
    }
  }
  for (size_t i = 0; i < kTextCount; ++i)
    if (seen[i] != 1)
      Problem(path, std::string(kTextPlaces[i].name) +
                        (seen[i] == 0 ? " is missing" : " has more than one entry"));
  if (!playIn) Problem(path, std::string(kPlayInContext) + " is missing");
  // A group of words is an object in the page's script, a word a string: no name can be both.
  for (const std::string& word : pageWords) {
    const auto inside = pageWords.lower_bound(word + ".");
    if (inside != pageWords.end() && inside->starts_with(word + "."))
      Problem(path, word + " is a page word and a group of them (" + *inside + ")");
  }
  for (size_t w = 0; w < kWordCount; ++w)
    if (!keys.count({std::string(kWordContexts[w]), std::string(kWordsInEnglish[w])}))
      Problem(path, std::string(kWordContexts[w]) + " is missing");
  return pot.entries;
}

struct Language {
  std::string code;
  std::array<std::string, kTextCount> texts;  // KEYBCS2
  std::string playIn;                         // UTF-8
  // The page's words in the template's order: the context without page., and the UTF-8 text.
  std::vector<std::pair<std::string, std::string>> pageWords;
  std::array<std::string, kWordCount> words;  // UTF-8, in the order of kWordContexts
};

// What is wrong with a page word's text, or nothing.
std::optional<std::string> PageWordProblem(const Entry& wanted, const std::string& text) {
  if (text.find_first_not_of(" \t\n") == std::string::npos) return "is blank";
  if (wanted.msgid.find('$') != std::string::npos && text.find('$') == std::string::npos)
    return "has lost the $ where the page puts its figure or name";
  std::string lower = text;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  // Either would end or hide the page's script, which the words are written into.
  if (lower.find("</script") != std::string::npos || lower.find("<!--") != std::string::npos)
    return "holds </script or <!--, which the page's script cannot";
  return std::nullopt;
}

// The {n} a text has, each once, in order: a translation must have the same.
std::set<std::string> Placeholders(const std::string& text) {
  std::set<std::string> found;
  for (size_t at = text.find('{'); at != std::string::npos; at = text.find('{', at + 1)) {
    const size_t close = text.find('}', at);
    if (close != std::string::npos) found.insert(text.substr(at, close - at + 1));
  }
  return found;
}

// Whether `text` is UTF-8 without control characters.
bool PlainUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x20) return false;
    if (lead < 0x80) continue;
    const size_t extra = lead >= 0xC2 && lead < 0xE0   ? 1
                         : lead >= 0xE0 && lead < 0xF0 ? 2
                         : lead >= 0xF0 && lead < 0xF5 ? 3
                                                       : 0;
    if (extra == 0 || i + extra >= text.size()) return false;
    for (size_t k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += extra;
  }
  return true;
}

std::optional<Language> CheckLanguage(const std::filesystem::path& path, const Catalogue& po,
                                      const std::vector<Entry>& templateEntries) {
  const size_t problemsBefore = problems.size();
  Language language;
  language.code = path.stem();
  if (!IsLanguageCode(language.code))
    Problem(path, "a catalogue is named after its language's ISO 639 code, such as de.po");
  if (po.language != language.code)
    Problem(path, "its header's Language is \"" + po.language + "\", not \"" + language.code +
                      "\" as its name says");
  std::vector<bool> used(po.entries.size(), false);
  for (const Entry& wanted : templateEntries) {
    const Entry* found = nullptr;
    for (size_t i = 0; i < po.entries.size() && !found; ++i) {
      const Entry& e = po.entries[i];
      // A text of the game is found by its context; the metadata by its msgid.
      if (e.context == wanted.context && (!wanted.context.empty() || e.msgid == wanted.msgid)) {
        found = &e;
        used[i] = true;
      }
    }
    const std::string name = Named(wanted);
    if (!found) {
      Problem(path, name + " is missing (copy it from the template and translate it)");
      continue;
    }
    if (found->msgid != wanted.msgid) {
      Problem(path, name + ": its msgid is not the template's \"" + wanted.msgid +
                        "\" (msgmerge brings the file up to date)");
      continue;
    }
    if (found->fuzzy) {
      Problem(path, name + " is marked fuzzy: check the translation and remove the mark");
      continue;
    }
    if (found->msgstr.empty()) {
      Problem(path, name + " is not translated");
      continue;
    }
    if (wanted.context == kPlayInContext) {
      language.playIn = found->msgstr;
      continue;
    }
    if (IsPageWord(wanted.context)) {
      if (const auto problem = PageWordProblem(wanted, found->msgstr))
        Problem(path, name + " " + *problem + " (a text of the page in " + language.code + ")");
      else
        language.pageWords.emplace_back(wanted.context.substr(kPagePrefix.size()), found->msgstr);
      continue;
    }
    if (wanted.context.starts_with(kOnlinePrefix)) {
      if (!PlainUtf8(found->msgstr)) {
        Problem(path, name + ": \"" + found->msgstr + "\" is not plain UTF-8 text");
      } else if (Placeholders(found->msgstr) != Placeholders(wanted.msgid)) {
        Problem(path, name + ": \"" + found->msgstr + "\" has other {n} than \"" + wanted.msgid +
                          "\" (each one must be there)");
      }
      for (size_t w = 0; w < kWordCount; ++w)
        if (kWordContexts[w] == wanted.context) language.words[w] = found->msgstr;
      continue;
    }
    const auto place = PlaceNamed(wanted.context);
    if (!place) continue;  // metadata: msgfmt takes it as it is
    std::string problem;
    const auto text = ToKeybcs2(found->msgstr, problem);
    if (!text) {
      Problem(path, name + ": \"" + found->msgstr + "\" " + problem);
      continue;
    }
    language.texts[*place] = *text;
  }
  for (size_t i = 0; i < po.entries.size(); ++i)
    if (!used[i]) Problem(path, Named(po.entries[i]) + " is not in the template");
  if (problems.size() != problemsBefore) return std::nullopt;

  std::array<std::string_view, kTextCount> views;
  for (size_t i = 0; i < kTextCount; ++i) views[i] = language.texts[i];
  for (const std::string& p : LayoutProblems(views)) Problem(path, p);
  if (problems.size() != problemsBefore) return std::nullopt;
  return language;
}

// A C++ string literal of KEYBCS2 bytes: printable ASCII as it is, everything else in octal, so
// no escape runs into the character after it.
std::string Literal(const std::string& bytes) {
  std::string out = "\"";
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F && c != '"' && c != '\\' && c != '?') {
      out += c;
    } else {
      char octal[8];
      std::snprintf(octal, sizeof octal, "\\%03o", b);
      out += octal;
    }
  }
  return out + "\"";
}

void Write(const std::filesystem::path& path, const std::string& content) {
  const std::filesystem::path tmp = path.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary);
    out << content;
    if (!out) Fail("cannot write " + tmp.string());
  }
  std::error_code error;
  std::filesystem::rename(tmp, path, error);
  if (error) Fail("cannot write " + path.string());
}

std::string TablesSource(const std::vector<Language>& languages, const std::string& poDir) {
  std::string out = "// Generated by tools/gen_catalogue.cpp from " + poDir + ". Do not edit.\n\n";
  out += "#include \"game/catalogue_tables.h\"\n\nnamespace catalogue_tables {\n\nnamespace {\n\n";
  out += "const std::string_view kCodes[] = {";
  for (const Language& l : languages) out += "\"" + l.code + "\", ";
  out += "};\n\nconst std::array<std::string_view, kTextCount> kCatalogues[] = {\n";
  for (const Language& l : languages) {
    out += "    {{  // " + l.code + "\n";
    for (size_t i = 0; i < kTextCount; ++i)
      out += "        " + Literal(l.texts[i]) + ",  // " + std::string(kTextPlaces[i].name) + "\n";
    out += "    }},\n";
  }
  out += "};\n\n";
  // Online play's words, after the game's texts: a language's row in the order of kWordContexts.
  out += "const std::string_view kOnlineRows[] = {\n";
  for (const Language& l : languages) {
    out += "    // " + l.code + "\n";
    for (size_t w = 0; w < kWordCount; ++w)
      out += "    " + Literal(l.words[w]) + ",  // " + std::string(kWordContexts[w]) + "\n";
  }
  out += "};\n\n}  // namespace\n\n";
  out += "const std::span<const std::string_view> kOnlineWords = kOnlineRows;\n";
  out += "const std::span<const std::string_view> kLanguageCodes = kCodes;\n";
  out += "const std::span<const std::array<std::string_view, kTextCount>> kTexts = kCatalogues;\n";
  out += "\n}  // namespace catalogue_tables\n";
  return out;
}

// A JSON string: UTF-8 as it is, but for the quote, the backslash and control characters.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// A language's page words as nested objects, a dot in a name going one object deeper.
struct WordNode {
  std::string name;
  std::string text;               // a leaf's
  std::vector<WordNode> members;  // a group's, in the template's order
};

std::string PageWordsObject(const WordNode& node) {
  if (node.members.empty()) return JsonString(node.text);
  std::string out = "{";
  for (const WordNode& member : node.members)
    out += (out.size() > 1 ? "," : "") + JsonString(member.name) + ":" + PageWordsObject(member);
  return out + "}";
}

// The template's check keeps a word from being a group too.
std::string PageWords(const std::vector<Language>& languages) {
  std::string out = "{";
  for (const Language& l : languages) {
    WordNode root;
    for (const auto& [key, text] : l.pageWords) {
      WordNode* node = &root;
      for (size_t from = 0;;) {
        const size_t dot = key.find('.', from);
        const std::string part = key.substr(from, dot == std::string::npos ? dot : dot - from);
        auto it = std::find_if(node->members.begin(), node->members.end(),
                               [&](const WordNode& m) { return m.name == part; });
        if (it == node->members.end())
          it = node->members.insert(node->members.end(), {part, "", {}});
        node = &*it;
        if (dot == std::string::npos) break;
        from = dot + 1;
      }
      node->text = text;
    }
    out += (out.size() > 1 ? ",\n" : "\n") + JsonString(l.code) + ":" + PageWordsObject(root);
  }
  return out + "}\n";
}

std::string DesktopActions(const std::vector<Language>& languages) {
  std::string out;
  for (const Language& l : languages)
    out += "\n[Desktop Action lang-" + l.code + "]\nName=" + l.playIn + "\nExec=trajekton --lang " +
           l.code + "\n";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr,
                 "usage: gen_catalogue <po dir> <output .cpp> <output desktop actions> "
                 "<output page words .js>\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  const std::filesystem::path templatePath = dir / kTemplateName;
  const std::optional<Catalogue> pot = Read(templatePath);
  if (!pot) Fail(problems.front());
  const std::vector<Entry> templateEntries = CheckTemplate(templatePath, *pot);

  std::vector<std::filesystem::path> files;
  for (const auto& item : std::filesystem::directory_iterator(dir))
    if (item.path().extension() == ".po") files.push_back(item.path());
  // The original's language first, then the others by their codes.
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
    const bool aOriginal = a.stem() == kOriginalLanguage, bOriginal = b.stem() == kOriginalLanguage;
    return aOriginal != bOriginal ? aOriginal : a.stem() < b.stem();
  });
  if (files.empty() || files.front().stem() != kOriginalLanguage)
    Problem(dir, std::string("there is no ") + std::string(kOriginalLanguage) +
                     ".po, the catalogue of the original's texts");

  std::vector<Language> languages;
  for (const auto& path : files)
    if (const auto po = Read(path))
      if (auto language = CheckLanguage(path, *po, templateEntries))
        languages.push_back(std::move(*language));
  if (!problems.empty()) {
    for (const std::string& p : problems) std::fprintf(stderr, "%s\n", p.c_str());
    std::fprintf(stderr, "gen_catalogue: %zu problem%s in the catalogues of %s\n", problems.size(),
                 problems.size() == 1 ? "" : "s", dir.c_str());
    return 1;
  }
  Write(argv[2], TablesSource(languages, dir.string()));
  Write(argv[3], DesktopActions(languages));
  Write(argv[4], PageWords(languages));
  return 0;
}
