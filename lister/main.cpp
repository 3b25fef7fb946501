// lister: the driver (to be written).
int main() { return 1; }
