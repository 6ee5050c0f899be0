// The Qt window lives in this folder.
namespace v5::qt {}
