// The device simulator's parts live in this folder.
namespace v5::sim {}
