/*
 * Loads Qt's Russian catalogue from Qt's installed translations folder and installs it for the
 * whole application.
 */
#include "QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool installRussianQtTranslations(QCoreApplication& application)
{
    // Because it is parented to the application, the translator lives as long as the application
    // does; after a failed load it is deleted at once.
    auto* translator = new QTranslator(&application);
    // "qt" loads the catalogue of every Qt module (qtbase, qtdeclarative, ...).
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qt"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
