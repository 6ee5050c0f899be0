// The web file-system image upload is not built yet.
namespace v5 {}
