#pragma once

// The numbers the program's windows speak in, as its code names them: below the windows
// themselves, so that the Qt helpers can map Qt's answers onto them.

// Message-box styles and the answers.
enum : unsigned { MB_OK = 0, MB_OKCANCEL = 1, MB_YESNO = 4 };
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// Notification codes a control sends its parent window. A click of a button is the command
// of its id itself (register it with OnCommand).
enum : unsigned { LBN_SELCHANGE = 1, LBN_DBLCLK = 2, EN_KILLFOCUS = 0x0200 };

// The close request: sent to a window without a handler for it, it calls CloseWindow.
enum : unsigned { WM_CLOSE = 0x0010 };
