// Times the reference serializer on the wallet graph: one slot holding the cash item.
using System;
using System.Diagnostics;
using System.IO;
using System.Runtime.Serialization.Formatters.Binary;

[assembly: System.Reflection.AssemblyVersion("0.0.0.0")]

[Serializable] public class Inventory { public InventorySlot[] Items; }
[Serializable] public class InventorySlot { public int ID; public Item item; public int amount; }
[Serializable] public class Item { public string Name; public int Id; public ItemBuff[] buffs; }
[Serializable] public class ItemBuff { public Attributes attribute; public int value; public int min; public int max; }
public enum Attributes { Agility = 0, Intellect = 1, Stamina = 2, Strength = 3 }

public static class MonoTiming {
  public static int Main(string[] args) {
    int n = args.Length > 0 ? int.Parse(args[0]) : 200000;
    var inv = new Inventory { Items = new[] { new InventorySlot { ID = 0, item = new Item { Name = "Cash", Id = 0, buffs = new ItemBuff[0] }, amount = 2500 } } };
    var bf = new BinaryFormatter();
    var ms = new MemoryStream();
    bf.Serialize(ms, inv);
    byte[] bytes = ms.ToArray();
    for (int i = 0; i < n / 10; i++) { ms.SetLength(0); bf.Serialize(ms, inv); bf.Deserialize(new MemoryStream(bytes)); }
    var sw = Stopwatch.StartNew();
    for (int i = 0; i < n; i++) { var s = new MemoryStream(); bf.Serialize(s, inv); }
    double ser = sw.Elapsed.TotalMilliseconds * 1e6 / n;
    sw.Restart();
    for (int i = 0; i < n; i++) bf.Deserialize(new MemoryStream(bytes));
    double de = sw.Elapsed.TotalMilliseconds * 1e6 / n;
    Console.WriteLine("FIGURE MonoEncode {0:F1}", ser);
    Console.WriteLine("FIGURE MonoDecode {0:F1}", de);
    return 0;
  }
}
