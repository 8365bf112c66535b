/*
 * Keeps one process-wide set of dialogs, menus and accelerator tables, parsed from a script at the
 * first lookup and reused after that. Lookups go through All; a name or number that is not found
 * ends the process, so callers get a reference and need no null check. The Use functions replace
 * or empty the set, so a reference obtained earlier must not be used after them. Pictures bypass
 * the set and come from LoadImage.
 */
#include "window/resource_registry.h"

#include "window/qt_support.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

namespace {

struct Registry {
    std::optional<ResourceSet> set; // read at the first question
    // The script to read; empty origin: the embedded one.
    std::string script;
    std::string origin;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

const char kEmbeddedScript[] = ":/resources/quillane.rc";

ResourceSet ReadScript(const Registry& r) {
    std::string script = r.script;
    std::string origin = r.origin;
    if (origin.empty()) {
        EnsureResources();
        // Only the local copy is named, for the messages below; the registry's own origin stays
        // empty and still means the embedded script.
        origin = "resources/quillane.rc";
        QFile file(QString::fromLatin1(kEmbeddedScript));
        if (!file.open(QIODevice::ReadOnly))
            FailLoudly(origin + " is not embedded in the program");
        const QByteArray bytes = file.readAll();
        script.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
    ResourceSet set;
    std::string error;
    if (!ParseResources(script, &set, &error))
        FailLoudly(origin + ": " + error);
    return set;
}

} // namespace

void FailLoudly(const std::string& message) {
    std::fprintf(stderr, "quillane: %s\n", message.c_str());
    std::fflush(stderr);
    // _Exit runs no destructors or atexit handlers and need not flush streams, hence the fflush
    // before it.
    std::_Exit(EXIT_FAILURE);
}

const ResourceSet& ResourceRegistry::All() {
    Registry& r = TheRegistry();
    if (!r.set)
        r.set = ReadScript(r);
    return *r.set;
}

const DialogTemplate& ResourceRegistry::Dialog(std::string_view name) {
    const DialogTemplate* found = All().FindDialog(name);
    if (!found)
        FailLoudly("no dialog template named \"" + std::string(name) + "\" in the resources");
    return *found;
}

const MenuTemplate& ResourceRegistry::Menu(std::string_view name) {
    const MenuTemplate* found = All().FindMenu(name);
    if (!found)
        FailLoudly("no menu named \"" + std::string(name) + "\" in the resources");
    return *found;
}

const AcceleratorTable& ResourceRegistry::Accelerators(int id) {
    const AcceleratorTable* found = All().FindAccelerators(id);
    if (!found)
        FailLoudly("no accelerator table " + std::to_string(id) + " in the resources");
    return *found;
}

QIcon ResourceRegistry::Image(const QString& name) {
    QIcon icon = LoadImage(name);
    if (icon.isNull())
        FailLoudly("no picture named \"" + name.toStdString() + "\" in the resources");
    return icon;
}

void ResourceRegistry::Use(ResourceSet resources) {
    // A filled set keeps All from reading any script, so script and origin can stay as they are.
    TheRegistry().set = std::move(resources);
}

void ResourceRegistry::UseScript(std::string script, std::string origin) {
    Registry& r = TheRegistry();
    // Parsing waits for the next All, so an error in the script shows up there and not here.
    r.set.reset();
    r.script = std::move(script);
    r.origin = origin.empty() ? std::string("resource script") : std::move(origin);
}

void ResourceRegistry::UseEmbedded() {
    Registry& r = TheRegistry();
    r.set.reset();
    r.script.clear();
    r.origin.clear();
}
