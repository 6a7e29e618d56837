/*
 * Two fixtures are built on first use and then shared by reference for the rest of the process:
 * the reference tools under a default configuration, and a small ZIM archive in the temp
 * directory.
 */
#include "service/support/tools_fixture.h"

#include <unistd.h>
#include <zim/writer/creator.h>
#include <zim/writer/item.h>

namespace pennox::service::tools {

ReferenceTools& shared_tools() {
  static ReferenceTools tools{ToolsConfig{}};
  return tools;
}

const std::filesystem::path& test_archive() {
  static const std::filesystem::path path = [] {
    // The process id in the folder name keeps test binaries that run side by side from writing to
    // the same archive.
    auto dir = std::filesystem::temp_directory_path() /
               ("pennox-zim-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    auto file = dir / "test.zim";
    zim::writer::Creator c;
    // Indexing has to be configured before startZimCreation, because libzim fixes its settings
    // when the creation starts.
    c.configIndexing(true, "fr");
    c.startZimCreation(file.string());
    c.addMetadata("Source", "fr.wikipedia.org");
    c.addMetadata("Title", "Test");
    c.addMetadata("Language", "fra");
    using zim::writer::StringItem;
    zim::writer::Hints front{{zim::writer::FRONT_ARTICLE, 1}};
    c.addItem(StringItem::create(
        "Paris", "text/html", "Paris", front,
        "<html><head><title>Paris</title></head><body><h1>Paris</h1><p>Paris est la capitale "
        "de la France.</p><h2>Histoire</h2><p>Lutèce fut fondée par les Parisii.</p></body></html>"));
    c.addItem(StringItem::create("Parisii", "text/html", "Parisii", front,
                                 "<html><body><p>Peuple gaulois de la Seine.</p></body></html>"));
    c.setMainPath("Paris");
    // The archive can be opened only once this has returned, so the path is handed out after it.
    c.finishZimCreation();
    return file;
  }();
  return path;
}

}  // namespace pennox::service::tools
