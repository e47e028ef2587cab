#pragma once

#include <QByteArray>

// The reason phrase of an HTTP status line ("404 Not Found"), for the servers we ship; a status
// without one of its own reads "Unknown" (clients go by the number).
QByteArray httpReasonPhrase(int status);
