// Keeps every program library non-empty while its modules are being written.
