// The two writing services: rows received for a book kept on both sides, and a whole downloaded
// book. Each runs in one savepoint, so an error or an early false leaves the store as it was and
// the same call can simply be made again.
#include "exchange/text_digest.h"
#include "helpers/crypto.h"
#include "helpers/field_cipher.h"
#include "helpers/json_writer.h"
#include "helpers/record_ids.h"
#include "sync/apply/received_notes.h"
#include "sync/apply/received_texts.h"
#include "sync/book_sync/repo.h"
#include "sync/book_sync/service.h"
#include "sync/book_sync/service_parts.h"

// A write that changed no row ends the service with false; an error ends it with the error.
#define PENNOX_WRITE(...)               \
  do {                                  \
    if (!TRY(__VA_ARGS__)) return false; \
  } while (0)

namespace pennox::sync::book_sync::BookService {

namespace {

using namespace parts;

using helpers::FieldCipher;
using Opt = std::optional<std::string>;

// The encryption forms of a received text.
struct Seal {
  // Held by reference, so the cipher must outlive the Seal. Both services keep the key as a local
  // declared before the Seal and outside the savepoint body that uses it.
  const FieldCipher& k;
  // Always encrypted.
  Result<std::string> e(const std::string& s) const { return k.encrypt(s); }
  // Absent stays NULL.
  Result<Opt> eq(const Opt& s) const {
    // The view handed to the cipher points into s and is only needed for this call. An absent text
    // goes in as nullopt, not as an empty view, which keeps "no value" apart from a present text
    // that is empty.
    return k.encrypt_optional(s ? std::optional<std::string_view>(*s) : std::nullopt);
  }
};

// Chapter text: the document as compact JSON (keys in byte order), encrypted; absent or null
// stays NULL.
Result<Opt> content_text(const Seal& s, const std::optional<rec::JsonText>& v) {
  // An absent document returns before the cipher is reached, so the column gets NULL and not the
  // ciphertext of some empty text.
  if (!v) return Opt();
  return Opt(TRY(s.e(v->text)));
}

// Runs body between the start of a savepoint and its commit, and commits only when body answers
// true. Both services do all their writes inside body, so a write placed outside it would not be
// undone with the rest.
template <class Fn>
Result<bool> in_one_savepoint(db::Connection& c, Fn&& body) {
  // An error from body leaves through the TRY on the next line, before commit is reached. Nothing
  // is committed on that path or on a false answer.
  auto sp = TRY(db::Savepoint::begin(c));
  bool done = TRY(body());
  // A false answer rolls back with the savepoint as an error does.
  if (done) TRY(sp.commit());
  return done;
}

// The nineteen texts of a received character; a missing optional text stays NULL, whichever
// command writes it, so a round trip never turns an empty field into "".
Result<domains::character::EncryptedCharacterFields> character_fields(
    const Seal& s, const exchange::BookCharactersTable& r) {
  // Used for the seventeen texts that a character may lack. The first name and the category are
  // plain strings in the received row, so they go through s.e and are encrypted even when empty.
  auto absent = [&](const Opt& v) { return s.eq(v); };
  domains::character::EncryptedCharacterFields f;
  f.first_name = TRY(s.e(r.first_name));
  f.last_name = TRY(absent(r.last_name));
  f.nickname = TRY(absent(r.nickname));
  f.age = TRY(absent(r.age));
  f.gender = TRY(absent(r.gender));
  f.species = TRY(absent(r.species));
  f.nationality = TRY(absent(r.nationality));
  f.status = TRY(absent(r.status));
  f.category = TRY(s.e(r.category));
  f.title = TRY(absent(r.title));
  f.image = TRY(absent(r.image));
  f.role = TRY(absent(r.role));
  f.biography = TRY(absent(r.biography));
  f.history = TRY(absent(r.history));
  f.speech_pattern = TRY(absent(r.speech_pattern));
  f.catchphrase = TRY(absent(r.catchphrase));
  f.residence = TRY(absent(r.residence));
  f.notes = TRY(absent(r.notes));
  f.color = TRY(absent(r.color));
  return f;
}

// The ten values are given by position and are all optional strings, so two of them swapped here
// could compile and file a text under the wrong heading. Keep the order in step with the fields of
// GuidelineTexts. Each absent text stays NULL.
Result<domains::guideline::GuidelineTexts> guideline_texts(const Seal& s,
                                                           const exchange::BookGuideLineTable& g) {
  return domains::guideline::GuidelineTexts{TRY(s.eq(g.tone)),          TRY(s.eq(g.atmosphere)),
                                   TRY(s.eq(g.writing_style)), TRY(s.eq(g.themes)),
                                   TRY(s.eq(g.symbolism)),     TRY(s.eq(g.motifs)),
                                   TRY(s.eq(g.narrative_voice)), TRY(s.eq(g.pacing)),
                                   TRY(s.eq(g.intended_audience)), TRY(s.eq(g.key_messages))};
}

// Works on its own copy of the row, so the received book keeps its plain text. The owner named in
// the row is replaced by the current user, and fields not touched here go on as received.
Result<exchange::BookSpellsTable> sealed_spell(const Seal& s, exchange::BookSpellsTable r,
                                               const std::string& u) {
  r.user_id = u;
  r.name = TRY(s.e(r.name));
  // The pointers lead into the local copy r, so each text is replaced in place. With a description
  // and no notes, for example, the description becomes ciphertext and the notes stay NULL. A new
  // optional text of a spell has to join this list to be encrypted.
  for (Opt* f : {&r.description, &r.appearance, &r.tags, &r.power_level, &r.components,
                 &r.limitations, &r.notes})
    *f = TRY(s.eq(*f));
  return r;
}

}  // namespace

// Merges received rows into a book that is already kept here. For most kinds of row it looks for a
// stored one, updates it if found and inserts it otherwise; chapter texts and notes are instead
// met with the given bases by the apply functions. The order of the loops matters where one kind
// of row names another, such as attributes after their characters.
Result<bool> sync_book_to_client(db::Connection& c, const std::string& u,
                                 const exchange::CompleteBook& d, bool en,
                                 const apply::TextBases& bases) {
  // The ids are checked before the key is fetched and before the savepoint begins, so a refused
  // book ends here with nothing written.
  TRY(helpers::check_received_ids(d, en));
  auto key = TRY(FieldCipher::for_user(u));
  // Without a book row there is no id to file the rows under, and front() on an empty list would
  // be undefined. The answer is a plain false here, while sync_save_book reports a validation
  // error for the same input.
  if (d.zorv_books.empty()) return false;
  const std::string b = d.zorv_books.front().book_id;
  Seal s{key};

  // The body captures by reference the key, the Seal and the book id, which is fine because it
  // runs to its end before this function returns.
  return in_one_savepoint(c, [&]() -> Result<bool> {
    // Chapters go first because the chapter texts and chapter links further down carry their ids.
    // Only the insert is given the book id from the row; the update of a stored chapter is not.
    // The title is encrypted, and its hash is passed on as received.
    for (const auto& r : d.chapters) {
      auto title = TRY(s.e(r.title));
      if (ChapterRepository::chapter_exists(c, u, r.chapter_id))
        PENNOX_WRITE(BookSyncRepository::update_chapter(c, u, r.chapter_id, title, r.hashed_title,
                                                        r.words_count, r.chapter_order,
                                                        r.last_update, en));
      else
        PENNOX_WRITE(ChapterRepository::insert_synced_chapter(c, r.chapter_id, r.book_id, u, title,
                                                              r.hashed_title, r.words_count,
                                                              r.chapter_order, r.last_update, en));
    }
    // A summary is looked up by its id first, then by its act within the book, and is inserted
    // only when both fail. Suppose act 2 is stored under id A and a row for act 2 arrives under id
    // B: B is not found, act 2 is, so the second branch updates by index and is handed B as well.
    // Without that branch the book would get a second summary for act 2.
    for (const auto& r : d.act_summaries) {
      auto summary = TRY(s.eq(r.summary));
      if (TRY(BookSyncRepository::act_summary_id_exists(c, u, r.act_sum_id, en))) {
        PENNOX_WRITE(BookSyncRepository::update_act_summary_by_id(c, u, r.act_sum_id, r.act_index,
                                                                  summary, r.last_update, en));
      } else if (TRY(ActRepository::act_summary_exists(c, u, b, r.act_index, en))) {
        // This update finds its row by book and act index, so the received id is an extra argument
        // and not the key of the search.
        PENNOX_WRITE(BookSyncRepository::update_act_summary_by_index(
            c, u, b, r.act_index, r.act_sum_id, summary, r.last_update, en));
      } else {
        // Only an error ends the service at this insert. What it answers otherwise is not used,
        // unlike the writes wrapped in PENNOX_WRITE.
        TRY(ActRepository::insert_act_summary(c, r.act_sum_id, u, b, r.act_index, summary,
                                              r.last_update, en));
      }
    }
    // The lookup is limited to book b, while an insert files the plot point under the book id in
    // its own row. The link to an incident is an id and is passed on without encryption.
    for (const auto& r : d.plot_points) {
      auto title = TRY(s.e(r.title));
      auto summary = TRY(s.eq(r.summary));
      if (TRY(PlotPointRepository::plot_point_exists(c, u, b, r.plot_point_id, en)))
        PENNOX_WRITE(BookSyncRepository::update_plot_point(c, u, b, r.plot_point_id, title,
                                                           r.hashed_title, summary,
                                                           r.linked_incident_id, r.last_update, en));
      else
        PENNOX_WRITE(PlotPointRepository::insert_synced_plot_point(
            c, r.plot_point_id, title, r.hashed_title, summary, r.linked_incident_id, u,
            r.book_id, r.last_update, en));
    }
    // The title is a required text and goes through s.e; the summary may be absent and then stays
    // NULL. The time stored is the received one, not the time of this call, in both branches.
    for (const auto& r : d.incidents) {
      auto title = TRY(s.e(r.title));
      auto summary = TRY(s.eq(r.summary));
      if (TRY(IncidentRepository::incident_exists(c, u, b, r.incident_id, en)))
        PENNOX_WRITE(IncidentRepository::update_incident(c, u, b, r.incident_id, title,
                                                         r.hashed_title, summary, r.last_update,
                                                         en));
      else
        PENNOX_WRITE(IncidentRepository::insert_synced_incident(
            c, r.incident_id, u, r.book_id, title, r.hashed_title, summary, r.last_update, en));
    }
    // One collector is handed to each received chapter version, and make runs once after the last
    // of them. Creating it inside the loop would lose what earlier versions had left in it.
    apply::ChapterCopies copies(bases.made);
    // These rows are not encrypted here first. The function gets the cipher itself together with
    // the plain text and the bases, as it has to meet the received text with the stored one.
    for (const auto& r : d.chapter_contents)
      PENNOX_WRITE(apply::write_received_content(c, key, u, r, bases, copies, en));
    // A false from make undoes the whole call, including the chapters and texts written above.
    if (!TRY(copies.make(c, key, u, en))) return false;
    // The links are all written before the next loop leaves one per chapter, so stored and
    // received links compete on equal terms. If a stored link has time 200 and another for the
    // same chapter arrives with time 100, the new one is inserted and then gives way to the stored
    // one.
    for (const auto& r : d.chapter_infos) {
      auto summary = TRY(s.eq(r.summary));
      auto goal = TRY(s.eq(r.goal));
      if (TRY(BookSyncRepository::chapter_info_id_exists(c, u, r.chapter_info_id, en)))
        PENNOX_WRITE(BookSyncRepository::update_chapter_info(c, u, r, summary, goal, en));
      else
        PENNOX_WRITE(ChapterRepository::insert_synced_chapter_info(
            c, r.chapter_info_id, r.chapter_id, r.act_id, r.incident_id, r.plot_point_id,
            r.book_id, u, summary, goal, r.last_update, en));
    }
    // One link per chapter on every side: the latest (greatest time, then id) replaces the others.
    for (const auto& r : d.chapter_infos)
      TRY(BookSyncRepository::keep_latest_chapter_info(c, u, r.chapter_id, en));
    // A new character is filed under b, the id of the first book row. Its texts are encrypted
    // before the branch, so both branches write the same values.
    for (const auto& r : d.characters) {
      bool stored = TRY(CharacterRepository::character_exists(c, u, r.character_id, en));
      auto fields = TRY(character_fields(s, r));
      if (stored)
        PENNOX_WRITE(CharacterRepository::update_character(c, u, r.character_id, fields,
                                                           r.last_update, en, std::nullopt));
      else
        PENNOX_WRITE(CharacterRepository::insert_character_for_sync(c, r.character_id, b, u,
                                                                    fields, r.last_update, en));
    }
    // Follows the characters because an inserted attribute names its character. The update is not
    // given the character id, so it changes the name, value and time of the stored attribute.
    for (const auto& r : d.character_attributes) {
      bool stored = TRY(CharacterRepository::character_attribute_exists(c, u, r.attr_id, en));
      auto name = TRY(s.e(r.attribute_name));
      auto value = TRY(s.e(r.attribute_value));
      if (stored)
        PENNOX_WRITE(CharacterRepository::update_character_attribute(c, u, r.attr_id, name, value,
                                                                     r.last_update, en));
      else
        PENNOX_WRITE(CharacterRepository::insert_character_attribute_for_sync(
            c, r.attr_id, r.character_id, u, name, value, r.last_update, en));
    }
    // Places are written from the top down: locations, then their elements, then the sub-elements,
    // so a new row finds its parent already written. The name is encrypted, and the original name
    // is passed on as received.
    for (const auto& r : d.locations) {
      bool stored = TRY(LocationRepository::section_exists(c, u, r.loc_id, en));
      auto name = TRY(s.e(r.loc_name));
      if (stored)
        PENNOX_WRITE(LocationRepository::update_section(c, u, r.loc_id, name, r.loc_original_name,
                                                        r.last_update, en));
      else
        PENNOX_WRITE(LocationRepository::insert_section_for_sync(
            c, r.loc_id, b, u, name, r.loc_original_name, r.last_update, en));
    }
    // An insert takes its parent from r.location, which is the id of a location written in the
    // loop above or stored earlier. The description may be absent and then stays NULL.
    for (const auto& r : d.location_elements) {
      bool stored = TRY(LocationRepository::element_exists(c, u, r.element_id, en));
      auto name = TRY(s.e(r.element_name));
      auto desc = TRY(s.eq(r.element_description));
      if (stored)
        PENNOX_WRITE(LocationRepository::update_element(c, u, r.element_id, name, r.original_name,
                                                        desc, r.last_update, en));
      else
        PENNOX_WRITE(LocationRepository::insert_element_for_sync(
            c, r.element_id, r.location, u, name, r.original_name, desc, r.last_update, en));
    }
    // The lowest level of the three; an insert hangs the row on the element named by r.element_id,
    // so this loop has to stay after the elements.
    for (const auto& r : d.location_sub_elements) {
      bool stored = TRY(LocationRepository::sub_element_exists(c, u, r.sub_element_id, en));
      auto name = TRY(s.e(r.sub_elem_name));
      auto desc = TRY(s.eq(r.sub_elem_description));
      if (stored)
        PENNOX_WRITE(LocationRepository::update_sub_element(c, u, r.sub_element_id, name,
                                                            r.original_name, desc, r.last_update,
                                                            en));
      else
        PENNOX_WRITE(LocationRepository::insert_sub_element_for_sync(
            c, r.sub_element_id, r.element_id, u, name, r.original_name, desc, r.last_update, en));
    }
    // A world is looked up within book b and a new one is filed there too. Of its texts only the
    // name is required; the five others stay NULL when absent.
    for (const auto& r : d.worlds) {
      bool stored = TRY(WorldRepository::world_exists(c, u, b, r.world_id, en));
      auto name = TRY(s.e(r.name));
      auto history = TRY(s.eq(r.history)), politics = TRY(s.eq(r.politics)),
           economy = TRY(s.eq(r.economy)), religion = TRY(s.eq(r.religion)),
           languages = TRY(s.eq(r.languages));
      if (stored)
        PENNOX_WRITE(WorldRepository::update_world(c, u, r.world_id, name, r.hashed_name, history,
                                                   politics, economy, religion, languages,
                                                   r.last_update, std::nullopt, en));
      else
        PENNOX_WRITE(WorldRepository::insert_world_for_sync(c, r.world_id, name, r.hashed_name, u,
                                                            b, history, politics, economy,
                                                            religion, languages, r.last_update,
                                                            en));
    }
    // An element is found by its world and its own id together, so the worlds come first. The
    // update computes the hash from the plain r.name and not from the encrypted name; the insert
    // passes on r.original_name as received.
    for (const auto& r : d.world_elements) {
      bool stored = TRY(WorldRepository::element_exists(c, u, r.world_id, r.element_id, en));
      auto name = TRY(s.e(r.name));
      auto desc = TRY(s.eq(r.description));
      if (stored)
        PENNOX_WRITE(BookSyncRepository::update_world_element(c, u, r.element_id, r.element_type,
                                                              name, helpers::hash_name(r.name),
                                                              desc, r.last_update, en));
      else
        PENNOX_WRITE(WorldRepository::insert_element_for_sync(c, r.element_id, r.world_id, u,
                                                              r.element_type, name,
                                                              r.original_name, desc,
                                                              r.last_update, en));
    }
    // The hash of the name is not computed here but taken from the row, so it has to arrive
    // matching the plain name.
    for (const auto& r : d.issues) {
      bool stored = TRY(IssueRepository::issue_exists(c, u, b, r.issue_id, en));
      auto name = TRY(s.e(r.name));
      if (stored)
        PENNOX_WRITE(IssueRepository::update_issue(c, u, b, r.issue_id, name, r.hashed_issue_name,
                                                   r.last_update, en));
      else
        PENNOX_WRITE(IssueRepository::insert_synced_issue(c, r.issue_id, u, r.book_id, name,
                                                          r.hashed_issue_name, r.last_update, en));
    }
    // The guideline is looked up by user and book, not by an id of its own. If two rows came for
    // one book, the second would find the first already stored and take the update branch.
    for (const auto& r : d.guide_line) {
      bool stored = TRY(GuidelineRepository::guideline_exists(c, u, b, en));
      auto texts = TRY(guideline_texts(s, r));
      if (stored)
        PENNOX_WRITE(GuidelineRepository::save_guideline(c, u, b, texts, r.last_update, en));
      else
        PENNOX_WRITE(
            GuidelineRepository::insert_guideline_for_sync(c, u, b, texts, r.last_update, en));
    }
    // Five texts are encrypted; the verb tense, narrative type, language and dialogue type go on
    // as received. As with the guideline above, the book id decides between update and insert.
    for (const auto& r : d.ai_guide_line) {
      bool stored = TRY(GuidelineRepository::ai_guideline_exists(c, u, b, en));
      auto resume = TRY(s.eq(r.global_resume)), themes = TRY(s.eq(r.themes)),
           tone = TRY(s.eq(r.tone)), atmosphere = TRY(s.eq(r.atmosphere)),
           current = TRY(s.eq(r.current_resume));
      if (stored)
        PENNOX_WRITE(BookSyncRepository::update_ai_guideline(
            c, u, b, resume, themes, r.verbe_tense, r.narrative_type, r.langue, r.dialogue_type,
            tone, atmosphere, current, r.last_update, en));
      else
        PENNOX_WRITE(GuidelineRepository::insert_ai_guideline_for_sync(
            c, u, b, resume, themes, r.verbe_tense, r.narrative_type, r.langue, r.dialogue_type,
            tone, atmosphere, current, r.last_update, en));
    }
    // The upsert serves new and stored settings alike, so no lookup comes before it. A negative
    // answer returns false, which undoes all the rows written so far.
    for (const auto& r : d.book_tools)
      if (!BookRepository::upsert_book_tools(c, b, u, r.characters_enabled, r.worlds_enabled,
                                             r.locations_enabled, r.spells_enabled,
                                             r.notes_enabled, r.last_update))
        return false;
    // The tag's name is encrypted, while its hash and colour are passed on as received. An insert
    // takes the book id from the row itself.
    for (const auto& r : d.spell_tags) {
      bool stored = TRY(SpellTagRepository::tag_exists(c, u, r.tag_id, en));
      auto name = TRY(s.e(r.name));
      if (stored)
        PENNOX_WRITE(SpellTagRepository::update_tag_for_sync(c, u, r.tag_id, name, r.name_hash,
                                                             r.color, r.last_update, en));
      else
        PENNOX_WRITE(SpellTagRepository::insert_tag_for_sync(c, r.tag_id, r.book_id, u, name,
                                                             r.name_hash, r.color, r.last_update,
                                                             en));
    }
    // The same sealed row serves both branches. The insert gets no separate user argument, so it
    // depends on sealed_spell having put the current user into the row.
    for (const auto& r : d.spells) {
      bool stored = TRY(SpellRepository::spell_exists(c, u, r.spell_id, en));
      auto row = TRY(sealed_spell(s, r, u));
      if (stored) PENNOX_WRITE(SpellRepository::update_spell_for_sync(c, u, row, en));
      else PENNOX_WRITE(SpellRepository::insert_spell_for_sync(c, row, en));
    }
    // The notes come last and their answer becomes the answer of the whole body. A false from them
    // therefore rolls back the chapters, characters and everything else above. They get the cipher
    // and the bases, since they are encrypted and met with stored texts over there.
    return apply::write_received_notes(c, key, u, d.note_tags, d.notes, {"book", b},
                                apply::NoteWrite::UpdateStored, en, bases);
  });
}

// Stores a whole downloaded book. Most rows are inserted without first looking for a stored one,
// so an insert that fails or changes nothing undoes the entire book. The rows keep the book ids
// they came with, but the owner is the current user throughout.
Result<bool> sync_save_book(db::Connection& c, const std::string& u,
                            const exchange::CompleteBook& d, bool en) {
  TRY(helpers::check_received_ids(d, en));
  auto key = TRY(FieldCipher::for_user(u));
  // This has to come before front() is called on the list. The caller gets an error and not false,
  // as there is nothing at all to save.
  if (d.zorv_books.empty()) return fail(AppError::validation("No book data to download."));
  Seal s{key};

  return in_one_savepoint(c, [&]() -> Result<bool> {
    // The book is const, so its row is copied before its texts are encrypted. The received author
    // id is overwritten, which makes the downloaded book belong to the user who is saving it.
    exchange::ZorvBooksTable book = d.zorv_books.front();
    book.author_id = u;
    book.title = TRY(s.e(book.title));
    book.sub_title = TRY(s.eq(book.sub_title));
    book.summary = TRY(s.eq(book.summary));
    book.cover_image = TRY(s.eq(book.cover_image));
    // The book row is written before the rows that carry its id.
    PENNOX_WRITE(BookRepository::insert_synced_book(c, book, en));
    // A TRY inside the arguments leaves the body with the encryption error before the insert is
    // called, so no row is written with a text missing.
    for (const auto& r : d.chapters)
      PENNOX_WRITE(ChapterRepository::insert_synced_chapter(c, r.chapter_id, r.book_id, u,
                                                            TRY(s.e(r.title)), r.hashed_title,
                                                            r.words_count, r.chapter_order,
                                                            r.last_update, en));
    // Incidents are written before the plot points, the reverse of the order in
    // sync_book_to_client, so an incident that a plot point links to is already there.
    for (const auto& r : d.incidents)
      PENNOX_WRITE(IncidentRepository::insert_synced_incident(
          c, r.incident_id, u, r.book_id, TRY(s.e(r.title)), r.hashed_title,
          TRY(s.eq(r.summary)), r.last_update, en));
    for (const auto& r : d.plot_points)
      PENNOX_WRITE(PlotPointRepository::insert_synced_plot_point(
          c, r.plot_point_id, TRY(s.e(r.title)), r.hashed_title, TRY(s.eq(r.summary)),
          r.linked_incident_id, u, r.book_id, r.last_update, en));
    // Each version makes two writes: the encrypted text, then its digest as the base for the next
    // exchange. Both are in the same savepoint, so no base is left behind for a text that was
    // rolled back. The digest is taken from the plain document, and an absent document is passed
    // on as absent.
    for (const auto& r : d.chapter_contents) {
      // A missing word count or time is stored as 0. A version with 350 words and no time, for
      // instance, is saved with 350 and 0.
      PENNOX_WRITE(ContentRepository::insert_synced_content(
          c, r.content_id, r.chapter_id, u, r.version, TRY(content_text(s, r.content)),
          r.words_count.value_or(0), r.time_on_it.value_or(0), r.last_update, en));
      // A downloaded text is as the service holds it.
      TRY(exchange::record_base(c, u, exchange::TextKind::ChapterVersion, r.content_id,
                                exchange::content_digest(r.content ? Opt(r.content->text) : Opt()),
                                en));
    }
    // A link names a chapter and may name an incident and a plot point, so it follows all three.
    for (const auto& r : d.chapter_infos)
      PENNOX_WRITE(ChapterRepository::insert_synced_chapter_info(
          c, r.chapter_info_id, r.chapter_id, r.act_id, r.incident_id, r.plot_point_id, r.book_id,
          u, TRY(s.eq(r.summary)), TRY(s.eq(r.goal)), r.last_update, en));
    // Here the book id comes from the row, where sync_book_to_client uses the id of the first book
    // row.
    for (const auto& r : d.characters)
      PENNOX_WRITE(CharacterRepository::insert_character_for_sync(
          c, r.character_id, r.book_id, u, TRY(character_fields(s, r)), r.last_update,
          en));
    for (const auto& r : d.character_attributes)
      PENNOX_WRITE(CharacterRepository::insert_character_attribute_for_sync(
          c, r.attr_id, r.character_id, u, TRY(s.e(r.attribute_name)),
          TRY(s.e(r.attribute_value)), r.last_update, en));
    // Locations, elements and sub-elements keep the same parent-first order as in
    // sync_book_to_client.
    for (const auto& r : d.locations)
      PENNOX_WRITE(LocationRepository::insert_section_for_sync(
          c, r.loc_id, r.book_id, u, TRY(s.e(r.loc_name)), r.loc_original_name, r.last_update,
          en));
    for (const auto& r : d.location_elements)
      PENNOX_WRITE(LocationRepository::insert_element_for_sync(
          c, r.element_id, r.location, u, TRY(s.e(r.element_name)), r.original_name,
          TRY(s.eq(r.element_description)), r.last_update, en));
    for (const auto& r : d.location_sub_elements)
      PENNOX_WRITE(LocationRepository::insert_sub_element_for_sync(
          c, r.sub_element_id, r.element_id, u, TRY(s.e(r.sub_elem_name)), r.original_name,
          TRY(s.eq(r.sub_elem_description)), r.last_update, en));
    for (const auto& r : d.worlds)
      PENNOX_WRITE(WorldRepository::insert_world_for_sync(
          c, r.world_id, TRY(s.e(r.name)), r.hashed_name, u, r.book_id, TRY(s.eq(r.history)),
          TRY(s.eq(r.politics)), TRY(s.eq(r.economy)), TRY(s.eq(r.religion)),
          TRY(s.eq(r.languages)), r.last_update, en));
    // Unlike the update in sync_book_to_client, nothing is hashed here: the original name is
    // stored as received.
    for (const auto& r : d.world_elements)
      PENNOX_WRITE(WorldRepository::insert_element_for_sync(
          c, r.element_id, r.world_id, u, r.element_type, TRY(s.e(r.name)), r.original_name,
          TRY(s.eq(r.description)), r.last_update, en));
    for (const auto& r : d.act_summaries)
      PENNOX_WRITE(ActRepository::insert_synced_act_summary(c, r.act_sum_id, r.book_id, u,
                                                            r.act_index, TRY(s.eq(r.summary)),
                                                            r.last_update, en));
    for (const auto& r : d.ai_guide_line)
      PENNOX_WRITE(GuidelineRepository::insert_ai_guideline_for_sync(
          c, u, r.book_id, TRY(s.eq(r.global_resume)), TRY(s.eq(r.themes)), r.verbe_tense,
          r.narrative_type, r.langue, r.dialogue_type, TRY(s.eq(r.tone)), TRY(s.eq(r.atmosphere)),
          TRY(s.eq(r.current_resume)), r.last_update, en));
    // The texts go through the same helper as in sync_book_to_client, so an absent heading is NULL
    // whichever service stored it.
    for (const auto& r : d.guide_line)
      PENNOX_WRITE(GuidelineRepository::insert_guideline_for_sync(
          c, u, r.book_id, TRY(guideline_texts(s, r)), r.last_update, en));
    for (const auto& r : d.issues)
      PENNOX_WRITE(IssueRepository::insert_synced_issue(c, r.issue_id, u, r.book_id,
                                                        TRY(s.e(r.name)), r.hashed_issue_name,
                                                        r.last_update, en));
    // The one write here that may meet a stored row and still succeed by design, since it is an
    // upsert. A negative answer undoes the whole download.
    for (const auto& r : d.book_tools)
      if (!BookRepository::upsert_book_tools(c, r.book_id, u, r.characters_enabled,
                                             r.worlds_enabled, r.locations_enabled,
                                             r.spells_enabled, r.notes_enabled, r.last_update))
        return false;
    for (const auto& r : d.spell_tags)
      PENNOX_WRITE(SpellTagRepository::insert_tag_for_sync(c, r.tag_id, r.book_id, u,
                                                           TRY(s.e(r.name)), r.name_hash, r.color,
                                                           r.last_update, en));
    // sealed_spell sets the owner and encrypts the texts in a copy, and that copy is what gets
    // inserted.
    for (const auto& r : d.spells)
      PENNOX_WRITE(SpellRepository::insert_spell_for_sync(c, TRY(sealed_spell(s, r, u)), en));
    // A saved note or tag that names no owner keeps the empty owner id, as stored before.
    return apply::write_received_notes(c, key, u, d.note_tags, d.notes, {"book", ""}, apply::NoteWrite::Replace,
                                en, {apply::TextBases::From::Stored});
  });
}

}  // namespace pennox::sync::book_sync::BookService
