#pragma once

// Asking for a server's password on the terminal, as psql does: when libpq
// needs a password that ~/.pgpass, PGPASSWORD or a service file do not give,
// and standard input is a terminal, the tool asks for it there without
// echoing what is typed. Otherwise (input from a file or a pipe) nothing is
// asked and the connection fails with libpq's message.
namespace tool {

// Sets the engine's password prompt when standard input is a terminal.
void askPasswordsOnTerminal();

} // namespace tool
