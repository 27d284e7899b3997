#pragma once

#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <memory>

class PreviewDocument;

// The names of the navigator's routes and the arguments each takes. A widget that opens a screen asks
// for it here, by name; the screen registers the route and reads the arguments with the same keys.
namespace Routes {

// The document over the whole window, one page at a time.
QString preview();
// The preview's arguments: "document" (the document being opened, never null) and "initialPage" (1-based).
QVariantMap previewArguments(std::shared_ptr<PreviewDocument> document, int initialPage);
std::shared_ptr<PreviewDocument> previewDocument(const QVariantMap& arguments);
int previewInitialPage(const QVariantMap& arguments);

} // namespace Routes

Q_DECLARE_METATYPE(std::shared_ptr<PreviewDocument>)
