/*
 * Ties one path to its document at construction; _pdfPath must stay declared before _document,
 * which reads it.
 */
#include "widgets/small_preview.h"

#include "utils/preview_document.h"

SmallPreview::SmallPreview(AppContext app, QString pdfPath, QWidget* parent)
    : QWidget(parent), _app(std::move(app)), _pdfPath(std::move(pdfPath)),
      _document(PreviewDocument::openFile(_pdfPath))
{
    setObjectName(QStringLiteral("smallPreview"));
}

SmallPreview::~SmallPreview() = default;
