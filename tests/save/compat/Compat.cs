// The save record classes as the reference serializer sees them, and a table of
// graphs. "write DIR" writes NAME.sav for each graph; "read DIR OUT NAME..."
// reads DIR/NAME.sav and prints "NAME: value" lines to OUT.
using System;
using System.Collections.Generic;
using System.IO;
using System.Reflection;
using System.Runtime.CompilerServices;
using System.Runtime.Serialization;
using System.Runtime.Serialization.Formatters.Binary;
using System.Text;

[assembly: AssemblyVersion("0.0.0.0")]

public enum StackTpye { toys = 0, cloths = 1, pizza = 3, basketBall = 4, RugyBall = 5, menCloth = 6, femaleCloth = 7, mobile = 8, laptop = 9, none = 10 }
public enum Attributes { Agility = 0, Intellect = 1, Stamina = 2, Strength = 3 }

[Serializable] public class RoomManagerSaving { public bool[] isAvailable; public bool[] isVendingAvaiLaible; }
[Serializable] public class RoomSlotSaving { public SavedStacks[] rooms; }
[Serializable] public class SavedStacks { public StackTpye theseStackContains; public SubSavedStacks[] stacks; public bool isCounterAvailaible; }
[Serializable] public class SubSavedStacks { public bool isAvailable; }
[Serializable] public class SavingInfo { public Info[] info; }
[Serializable] public class Info { public bool isAvailaible; public int currentSpeedLevel; public int[] priceSpeed; public int currentCapacityLevel; public int[] CurrentCapacityPrice; }
[Serializable] public class Savingtutdata { public int tuttaskno; public bool isCompleted; }
[Serializable] public class Inventory { public InventorySlot[] Items; }
[Serializable] public class InventorySlot { public int ID; public Item item; public int amount; }
[Serializable] public class Item { public string Name; public int Id; public ItemBuff[] buffs; }
[Serializable] public class ItemBuff { public Attributes attribute; public int value; public int min; public int max; }

public static class Compat {
  static InventorySlot Slot(int id, Item item, int amount) { return new InventorySlot { ID = id, item = item, amount = amount }; }
  static Item NewItem(string name, int id, ItemBuff[] buffs) { return new Item { Name = name, Id = id, buffs = buffs }; }
  static ItemBuff Buff(Attributes a, int v, int min, int max) { return new ItemBuff { attribute = a, value = v, min = min, max = max }; }
  static SavedStacks Section(StackTpye t, SubSavedStacks[] s, bool counter) { return new SavedStacks { theseStackContains = t, stacks = s, isCounterAvailaible = counter }; }
  static Info NewInfo(bool a, int s, int[] ps, int c, int[] cp) { return new Info { isAvailaible = a, currentSpeedLevel = s, priceSpeed = ps, currentCapacityLevel = c, CurrentCapacityPrice = cp }; }

  static List<KeyValuePair<string, object>> Cases() {
    var list = new List<KeyValuePair<string, object>>();
    Action<string, object> add = (n, o) => list.Add(new KeyValuePair<string, object>(n, o));

    add("wallet", new Inventory { Items = new[] { Slot(0, NewItem("Cash", 0, new ItemBuff[0]), 2500), Slot(-1, null, 0) } });
    add("inventory_empty", new Inventory { Items = new InventorySlot[0] });
    add("inventory_null", new Inventory { Items = null });

    var x = NewItem("Gem", 3, new[] { Buff(Attributes.Stamina, 3, 1, 4), null, Buff(Attributes.Strength, -5, int.MinValue, int.MaxValue) });
    var y = NewItem("Gem", 4, null);
    var s0 = Slot(3, x, 1);
    add("shared_items", new Inventory { Items = new[] { s0, Slot(4, y, 2), Slot(3, x, 3), null, null, Slot(3, x, -1), s0 } });

    var runs = new List<InventorySlot>();
    int k = 0;
    foreach (int run in new[] { 1, 2, 255, 256, 1000 }) {
      for (int i = 0; i < run; i++) runs.Add(null);
      runs.Add(Slot(k, null, k));
      k++;
    }
    for (int i = 0; i < 3; i++) runs.Add(null);
    add("null_runs", new Inventory { Items = runs.ToArray() });

    add("non_ascii", new Inventory { Items = new[] {
      Slot(-5, NewItem("Café ☕ 💰 \"q\" \\", int.MinValue, new ItemBuff[0]), int.MaxValue),
      Slot(-1, NewItem("", 0, new ItemBuff[0]), 0),
      Slot(0, NewItem(null, 1, new ItemBuff[0]), 0) } });

    add("room_manager", new RoomManagerSaving { isAvailable = new[] { true, false, true }, isVendingAvaiLaible = new bool[0] });
    add("room_manager_null", new RoomManagerSaving());

    var sub = new SubSavedStacks { isAvailable = true };
    add("room", new RoomSlotSaving { rooms = new[] {
      Section(StackTpye.pizza, new[] { sub, new SubSavedStacks { isAvailable = false }, sub }, true),
      Section(StackTpye.none, new SubSavedStacks[0], false),
      null,
      Section(StackTpye.laptop, null, true) } });

    add("saving_info", new SavingInfo { info = new[] {
      NewInfo(true, 2, new[] { 100, 200, -5 }, 4, new[] { int.MinValue, int.MaxValue }),
      null,
      NewInfo(false, 0, null, 0, new int[0]) } });

    add("tutorial", new Savingtutdata { tuttaskno = int.MinValue, isCompleted = true });
    add("tutorial_max", new Savingtutdata { tuttaskno = int.MaxValue, isCompleted = false });
    add("saved_stacks", Section(StackTpye.RugyBall, new[] { new SubSavedStacks { isAvailable = true } }, false));
    add("sub_saved_stacks", new SubSavedStacks { isAvailable = true });
    add("info", NewInfo(true, 4, new[] { 1 }, 3, new[] { 2 }));
    add("slot", Slot(7, NewItem("Pizza", 7, new ItemBuff[0]), 12));
    add("item", NewItem("Buffed", 2, new[] { Buff(Attributes.Agility, 1, 0, 2), Buff(Attributes.Intellect, 2, 1, 3) }));
    add("item_buff", Buff(Attributes.Strength, 9, 5, 10));
    // Equal names that are not the same string object are written twice.
    add("distinct_strings", new Inventory { Items = new[] {
      Slot(0, NewItem(new string("Cash".ToCharArray()), 0, null), 1),
      Slot(0, NewItem(new string("Cash".ToCharArray()), 0, null), 2) } });
    return list;
  }

  class Identity : IEqualityComparer<object> {
    public new bool Equals(object a, object b) { return ReferenceEquals(a, b); }
    public int GetHashCode(object o) { return RuntimeHelpers.GetHashCode(o); }
  }

  static void Print(object o, StringBuilder sb, Dictionary<object, int> seen) {
    if (o == null) { sb.Append("null"); return; }
    var t = o.GetType();
    if (o is string) {
      sb.Append('"').Append(((string)o).Replace("\\", "\\\\").Replace("\"", "\\\"")).Append('"');
      return;
    }
    if (t.IsEnum) { sb.Append(Convert.ToInt32(o)); return; }
    if (o is int) { sb.Append((int)o); return; }
    if (o is bool) { sb.Append((bool)o ? "true" : "false"); return; }
    int label;
    if (seen.TryGetValue(o, out label)) { sb.Append('*').Append(label); return; }
    label = seen.Count + 1;
    seen[o] = label;
    sb.Append('&').Append(label);
    if (t.IsArray) {
      sb.Append('[');
      var a = (Array)o;
      for (int i = 0; i < a.Length; i++) { if (i > 0) sb.Append(','); Print(a.GetValue(i), sb, seen); }
      sb.Append(']');
      return;
    }
    sb.Append(t.Name).Append('{');
    var members = FormatterServices.GetSerializableMembers(t);
    for (int i = 0; i < members.Length; i++) {
      if (i > 0) sb.Append(',');
      var f = (FieldInfo)members[i];
      sb.Append(f.Name).Append('=');
      Print(f.GetValue(o), sb, seen);
    }
    sb.Append('}');
  }

  public static int Main(string[] args) {
    var bf = new BinaryFormatter();
    if (args.Length == 2 && args[0] == "write") {
      foreach (var c in Cases())
        using (var s = File.Create(Path.Combine(args[1], c.Key + ".sav"))) bf.Serialize(s, c.Value);
      return 0;
    }
    if (args.Length >= 3 && args[0] == "read") {
      var sb = new StringBuilder();
      for (int i = 3; i < args.Length; i++) {
        sb.Append(args[i]).Append(": ");
        try {
          using (var s = File.OpenRead(Path.Combine(args[1], args[i] + ".sav"))) Print(bf.Deserialize(s), sb, new Dictionary<object, int>(new Identity()));
        } catch (Exception e) {
          sb.Append("ERROR ").Append(e.GetType().Name).Append(' ').Append(e.Message.Replace('\n', ' '));
        }
        sb.Append('\n');
      }
      File.WriteAllText(args[2], sb.ToString(), new UTF8Encoding(false));
      return 0;
    }
    Console.Error.WriteLine("usage: write DIR | read DIR OUT NAME...");
    return 2;
  }
}
