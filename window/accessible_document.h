#pragma once

// A read-only rich text view as screen readers know a page: a document whose text they read
// and whose links are links they can follow. Framework-internal.

class QTextBrowser;

// The browser shows a document to screen readers; a link followed through the bus is
// followed as a click on it would be (the browser's anchorClicked).
void ShowAsDocument(QTextBrowser* browser);
