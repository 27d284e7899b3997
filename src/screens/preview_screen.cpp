#include "screens/preview_screen.h"

#include "app/navigator.h"
#include "utils/exception.h"
#include "utils/preview_document.h"

QVariantMap PreviewScreen::routeArguments(std::shared_ptr<PreviewDocument> document, int initialPage)
{
    return {{QStringLiteral("document"), QVariant::fromValue(std::move(document))},
            {QStringLiteral("initialPage"), initialPage}};
}

void PreviewScreen::registerRoute(const AppContext& app)
{
    app.navigator->registerRoute(route(), [app](const QVariantMap& arguments) -> QWidget* {
        auto document = arguments.value(QStringLiteral("document")).value<std::shared_ptr<PreviewDocument>>();
        if (!document)
            throw Exception(QStringLiteral("Die Vorschau wurde ohne Dokument geöffnet."));
        return new PreviewScreen(app, std::move(document), arguments.value(QStringLiteral("initialPage"), 1).toInt());
    });
}

PreviewScreen::PreviewScreen(AppContext app, std::shared_ptr<PreviewDocument> document, int initialPage,
                             QWidget* parent)
    : QWidget(parent), _app(std::move(app)), _document(std::move(document)), _currentPage(initialPage)
{
    setObjectName(QStringLiteral("previewScreen"));
}

PreviewScreen::~PreviewScreen() = default;
