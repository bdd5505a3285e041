// Links one package's library alone; what it needs must come with its package.
int main()
{
    return 0;
}
