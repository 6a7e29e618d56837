// What the book synchronisation's two service files share: the repositories they call. Included
// by the service's .cpp files only.
#pragma once

#include "domains/act/repo.h"
#include "domains/book/repo.h"
#include "domains/chapter/repo.h"
#include "domains/chapter_content/repo.h"
#include "domains/character/repo.h"
#include "domains/guideline/repo.h"
#include "domains/incident/repo.h"
#include "domains/issue/repo.h"
#include "domains/location/repo.h"
#include "domains/note/repo.h"
#include "domains/note_tag/repo.h"
#include "domains/plotpoint/repo.h"
#include "domains/spell/repo.h"
#include "domains/spell_tag/repo.h"
#include "domains/world/repo.h"

namespace pennox::domains::book_sync::BookService::parts {

namespace ActRepository = act::ActRepository;
namespace BookRepository = book::BookRepository;
namespace ChapterRepository = chapter::ChapterRepository;
namespace ContentRepository = chapter_content::ChapterContentRepository;
namespace CharacterRepository = character::CharacterRepository;
namespace GuidelineRepository = guideline::GuidelineRepository;
namespace IncidentRepository = incident::IncidentRepository;
namespace IssueRepository = issue::IssueRepository;
namespace LocationRepository = location::LocationRepository;
namespace NoteRepository = note::NoteRepository;
namespace NoteTagRepository = note_tag::NoteTagRepository;
namespace PlotPointRepository = plotpoint::PlotPointRepository;
namespace SpellRepository = spell::SpellRepository;
namespace SpellTagRepository = spell_tag::SpellTagRepository;
namespace WorldRepository = world::WorldRepository;

}  // namespace pennox::domains::book_sync::BookService::parts
