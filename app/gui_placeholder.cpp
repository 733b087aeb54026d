// Keeps the desktop library non-empty until its first page lands.
namespace undelete_gui { int placeholder() { return 0; } }
