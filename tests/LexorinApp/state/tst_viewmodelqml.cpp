/*
 * Loads an inline QML component against a view model exposed as the context property viewModel,
 * and checks that properties, states with their messages, models and invokable methods read as the
 * screens expect. One stored card gives the review card, due count and dashboard something to
 * show. Calling translateNow with nothing typed sets a translation failure message; deleting the
 * current card empties the model and raises a toast.
 */
#include "FakeServices.h"
#include "FakeTranslator.h"
#include "LexorinViewModel.h"
#include "store/JSONCardStore.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QTest>

// The view model as the QML screens will see it: properties, states with their
// messages, the lists as models, the card under review as a map, and the operations
// the screens call.
class ViewModelQmlTest : public QObject {
    Q_OBJECT

private slots:
    void readableAndCallableFromQml()
    {
        QTemporaryDir folder;
        const auto store = std::make_shared<JSONCardStore>(folder.filePath(u"cards.json"_qs));
        store->upsert(u"apple"_qs, u"яблоко"_qs, QDateTime::currentDateTimeUtc());
        const auto translator = FakeTranslator::answering(u"перевод"_qs);
        LexorinViewModel viewModel(
            {store, translator, translator, translator, std::make_shared<FakeExampleGenerator>(),
             std::make_shared<FakeDeckGenerator>(), std::make_shared<FakeBackendSync>()},
            LexorinSettings(folder.filePath(u"Lexorin.conf"_qs)));

        QQmlEngine engine;
        // Set before the component is created, so the bindings resolve on creation.
        engine.rootContext()->setContextProperty(u"viewModel"_qs, &viewModel);
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQml
            QtObject {
                property int cardCount: viewModel.cardsModel.count
                property string firstEnglish: viewModel.currentReviewCard.english || ""
                property int dueCount: viewModel.dueCount
                property int totalCards: viewModel.dashboard.totalCards
                property string failure: viewModel.translationState.message
                property string preview: viewModel.intervalPreviewForRating(2)
                property int topics: viewModel.deckTopicCount
                property string toast: viewModel.toast
                function translateEmpty() { viewModel.translateNow() }
                function deleteFirst() { viewModel.deleteCardWithID(viewModel.currentReviewCard.id) }
            }
        )",
                          QUrl());
        // create returns null on a QML error, and errorString then explains why.
        std::unique_ptr<QObject> screen(component.create());
        QVERIFY2(screen, qPrintable(component.errorString()));

        QCOMPARE(screen->property("cardCount").toInt(), 1);
        QCOMPARE(screen->property("firstEnglish").toString(), u"apple"_qs);
        QCOMPARE(screen->property("dueCount").toInt(), 1);
        QCOMPARE(screen->property("totalCards").toInt(), 1);
        // The interval preview for rating 2 on the fresh card.
        QCOMPARE(screen->property("preview").toString(), u"1 день"_qs);
        QCOMPARE(screen->property("topics").toInt(), 30);

        QMetaObject::invokeMethod(screen.get(), "translateEmpty");
        QCOMPARE(screen->property("failure").toString(),
                 u"Введите английское слово"_qs); // bound, so it updated

        QMetaObject::invokeMethod(screen.get(), "deleteFirst");
        QCOMPARE(screen->property("cardCount").toInt(), 0);
        QCOMPARE(screen->property("toast").toString(), u"Слово удалено"_qs);
        // The deletion went through to the store, not only the model.
        QVERIFY(store->allCards().isEmpty());
    }
};

QTEST_GUILESS_MAIN(ViewModelQmlTest)
#include "tst_viewmodelqml.moc"
