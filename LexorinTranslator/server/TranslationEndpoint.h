#pragma once

#include "HttpMessage.h"
#include "LibreTranslateClient.h"
#include "lookup/DictionaryTranslator.h"

#include <QCoroTask>

#include <optional>
#include <stop_token>

// The translator's HTTP API:
//   POST /api/v1/translate {"text": "..."} -> 200 {"translation", "source", "headword"}
//   GET /health -> 200 {"status": "ok", "dictionaries": [...], "libretranslate": bool}
// Text the dictionaries cannot translate is passed to LibreTranslate when one is
// configured, and is otherwise 404. Bad input: a body that is not a JSON object or has
// no string "text", or blank text, is 400; text over 500 characters is 413.
class TranslationEndpoint {
public:
    static constexpr qsizetype maximumCharacters = 500;

    TranslationEndpoint(DictionaryTranslator& translator, std::optional<LibreTranslateClient> libreTranslate);

    // Never throws: every failure is an answer.
    QCoro::Task<HttpResponse> handle(HttpRequest request, std::stop_token stop);

private:
    HttpResponse health() const;
    QCoro::Task<HttpResponse> translate(HttpRequest request, std::stop_token stop);

    DictionaryTranslator& m_translator;
    std::optional<LibreTranslateClient> m_libreTranslate;
};
