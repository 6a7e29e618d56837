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

namespace pennox::sync::book_sync::BookService::parts {

namespace ActRepository = domains::act::ActRepository;
namespace BookRepository = domains::book::BookRepository;
namespace ChapterRepository = domains::chapter::ChapterRepository;
namespace ContentRepository = domains::chapter_content::ChapterContentRepository;
namespace CharacterRepository = domains::character::CharacterRepository;
namespace GuidelineRepository = domains::guideline::GuidelineRepository;
namespace IncidentRepository = domains::incident::IncidentRepository;
namespace IssueRepository = domains::issue::IssueRepository;
namespace LocationRepository = domains::location::LocationRepository;
namespace NoteRepository = domains::note::NoteRepository;
namespace NoteTagRepository = domains::note_tag::NoteTagRepository;
namespace PlotPointRepository = domains::plotpoint::PlotPointRepository;
namespace SpellRepository = domains::spell::SpellRepository;
namespace SpellTagRepository = domains::spell_tag::SpellTagRepository;
namespace WorldRepository = domains::world::WorldRepository;

}  // namespace pennox::sync::book_sync::BookService::parts
